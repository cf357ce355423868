// quillow-rc: compiles a resource script into a resource archive.
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "archive.h"
#include "compile_error.h"
#include "lexer.h"
#include "parser.h"
#include "preprocessor.h"

namespace {

constexpr const char* kUsage =
    "usage: quillow-rc [--cc COMPILER] [-I DIR]... [--depfile FILE] -o ARCHIVE SCRIPT.rc\n";

// An empty path means the option was not given; depfile may stay empty, while output and script
// are required.
struct Options {
  std::string compiler = "cc";
  std::vector<std::filesystem::path> includeDirectories;
  std::filesystem::path output, depfile, script;
};

// An option that lacks its value, an unknown option or a second script falls through to the final
// else and fails the whole parse.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    bool hasValue = i + 1 < argc;
    if (argument == "--cc" && hasValue) options.compiler = argv[++i];
    else if (argument == "-I" && hasValue) options.includeDirectories.push_back(argv[++i]);
    else if (argument.starts_with("-I") && argument.size() > 2) options.includeDirectories.push_back(argument.substr(2));
    else if (argument == "-o" && hasValue) options.output = argv[++i];
    else if (argument == "--depfile" && hasValue) options.depfile = argv[++i];
    else if (!argument.starts_with("-") && options.script.empty()) options.script = argument;
    else return false;
  }
  return !options.output.empty() && !options.script.empty();
}

std::string Escaped(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

// Every file the archive depends on: the script, what it included, its data files.
void WriteDepfile(const Options& options, const std::vector<std::filesystem::path>& dataFiles,
                  const std::string& preprocessed) {
  // The set drops repeats, as markers name the same file many times, and sorts the names, so their
  // order in the output is stable.
  std::set<std::string> files{options.script.string()};
  for (const auto& file : dataFiles) files.insert(file.string());
  // Line markers name every file the preprocessor read, headers included.
  std::istringstream in(preprocessed);
  for (std::string line; std::getline(in, line);) {
    auto open = line.find('"');
    // Without a quote, open is npos and open + 1 wraps to 0; this search then finds nothing
    // either, and the test below skips the line.
    auto close = line.find('"', open + 1);
    if (line.starts_with("# ") && open != std::string::npos && close != std::string::npos) {
      std::string file = line.substr(open + 1, close - open - 1);
      // Names such as "<built-in>" are the preprocessor's own and not files on disk; make would
      // look for them in vain.
      if (!file.starts_with("<")) files.insert(file);
    }
  }
  std::ofstream out(options.depfile);
  out << Escaped(options.output.string()) << ":";
  for (const auto& file : files) out << " \\\n  " << Escaped(file);
  out << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    std::string preprocessed = rc::Preprocess(options.compiler, options.script, options.includeDirectories);
    rc::CompiledScript script = rc::CompileScript(rc::Tokenize(preprocessed), options.includeDirectories);
    std::vector<uint8_t> archive = resources::WriteArchive(script.entries);
    std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
    // The explicit flush brings out errors of buffered writes here, where they can still fail the
    // run; the stream's destructor would swallow them.
    if (!out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size())) || !out.flush())
      throw std::runtime_error(options.output.string() + ": cannot write the archive");
    // Comes last, so dependencies are recorded only for an archive that was written.
    if (!options.depfile.empty()) WriteDepfile(options, script.files, preprocessed);
  } catch (const std::exception& error) {
    std::error_code ignored;
    // Removing the output keeps a build from taking a partial or older archive as up to date. The
    // error_code overload does not report a failed removal by throwing, so the first error is
    // still printed.
    std::filesystem::remove(options.output, ignored);
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
