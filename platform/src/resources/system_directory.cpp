// The layer's system directory, where libraries named like "x.dll" are found.
#include <libloaderapi.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  std::string directory;
  if (const char* configured = std::getenv("QUILLOW_SYSTEM_DIR"); configured && *configured) {
    directory = configured;
  } else {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return 0;
    directory = (program.parent_path() / "system").string();
  }
  if (directory.size() + 1 > size || !buffer) return UINT(directory.size() + 1);
  std::memcpy(buffer, directory.c_str(), directory.size() + 1);
  return UINT(directory.size());
}
