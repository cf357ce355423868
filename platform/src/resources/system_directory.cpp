// The layer's system directory, where libraries named like "x.dll" are found.
// Like the system folder of the platform the program was written for, it
// belongs to the machine, not to each copy of a program: a copy stamped and
// handed out anywhere uses the installed one, and where there is none, the
// modules it carries (system_libraries.cpp). A program in a build tree has
// its own folder beside it; tests name one in QUILLOW_SYSTEM_DIR.
#include <libloaderapi.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "system_libraries.h"

namespace resources {

SystemDirectory FindSystemDirectory() {
  if (const char* configured = std::getenv("QUILLOW_SYSTEM_DIR"); configured && *configured)
    return {configured, true};
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    auto beside = program.parent_path() / "system";
    if (std::filesystem::is_directory(beside, error)) return {beside.string(), true};
  }
  return {QUILLOW_INSTALLED_SYSTEM_DIR, std::filesystem::is_directory(QUILLOW_INSTALLED_SYSTEM_DIR, error)};
}

}  // namespace resources

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  const std::string directory = resources::FindSystemDirectory().path;
  if (directory.size() + 1 > size || !buffer) return UINT(directory.size() + 1);
  std::memcpy(buffer, directory.c_str(), directory.size() + 1);
  return UINT(directory.size());
}
