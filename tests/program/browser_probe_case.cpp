// Runs the browser probe twice in a fresh process and prints both answers and
// whether the browser library is still mapped afterwards:
//   browser_probe_case [module]
// With a module path, that module replaces the browser library between the
// two calls, to show that the first answer holds for the whole process.
#include "browser_probe.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool LibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("shdocvw.dll") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool first = BrowserAvailable();
  if (argc > 1) {
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, MAX_PATH);
    std::filesystem::copy_file(argv[1], std::filesystem::path(folder) / "shdocvw.dll",
                               std::filesystem::copy_options::overwrite_existing);
  }
  const bool second = BrowserAvailable();
  std::printf("%d %d %s\n", first, second, LibraryMapped() ? "mapped" : "unloaded");
  return 0;
}
