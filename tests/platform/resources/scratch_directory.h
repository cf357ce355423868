// A temporary directory for one test, removed with everything in it.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Gives a test files of its own and a way to run commands on them. ScratchDirectory makes a new
// directory when built and deletes it when destroyed, so it has to outlive the paths and commands
// that use it; RunCommand keeps its log there, overwriting the last one.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillow-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string.
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  std::filesystem::path Write(const std::string& name, const std::string& content) const {
    // The temporary stream closes at the end of the statement, so the content is written out
    // before the path is returned.
    std::ofstream(path_ / name, std::ios::binary) << content;
    return path_ / name;
  }
  std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& content) const {
    return Write(name, std::string(content.begin(), content.end()));
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path path_;
};

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs a shell command line; the output is collected through a file.
inline CommandResult RunCommand(const std::string& commandLine, const ScratchDirectory& scratch) {
  auto log = scratch.path() / "command.log";
  int status = std::system((commandLine + " >'" + log.string() + "' 2>&1").c_str());
  CommandResult result;
  // An end other than a normal exit gives -1, which no exit code can equal.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log, std::ios::binary);
  result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return result;
}
