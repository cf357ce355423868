/*
 * Runs the compiler's preprocessing pass in a child process and collects what it writes to
 * standard output. The arguments are built before the fork; the parent then reads to the end of
 * the output before it waits for the exit status, which decides between returning the text and
 * throwing.
 */
#include "preprocessor.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace rc {

std::string Preprocess(const std::string& compiler, const std::filesystem::path& script,
                       const std::vector<std::filesystem::path>& includeDirectories) {
  // RC_INVOKED lets a header keep declarations away from resource scripts.
  std::vector<std::string> arguments{compiler, "-E", "-x", "c", "-DRC_INVOKED"};
  for (const auto& directory : includeDirectories) arguments.push_back("-I" + directory.string());
  arguments.push_back(script.string());
  // The pointers lead into the strings of `arguments`, which must not change from here on.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  pid_t child = fork();
  if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held this write end open, read would never report the end of the output.
  close(pipeEnds[1]);
  std::string output;
  char buffer[65536];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    output.append(buffer, size_t(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(script.string() + ": the preprocessor (" + compiler + ") failed");
  return output;
}

}  // namespace rc
