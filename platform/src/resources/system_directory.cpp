// The layer's system directory, where libraries named like "x.dll" are found.
// Like the system folder of the platform the program was written for, it
// belongs to the machine, not to each copy of a program: a copy stamped and
// handed out anywhere uses the installed one, and where there is none, the
// modules it carries (system_libraries.cpp). Only the program in the build
// tree uses the folder beside it; tests name one in QUILLOW_SYSTEM_DIR.
//
// A downloader is run from wherever it was saved: a downloads folder, an
// unpacked archive, a USB stick, /tmp. A folder "system" that someone else
// put beside it must never be loaded, so a copy elsewhere ignores it, and
// the build tree's and the installed one are loaded only when no one but the
// user or root could have written them.
#include <libloaderapi.h>
#include <winbase.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "kernel/sha256.h"
#include "system_libraries.h"
#include "trusted_folder.h"

namespace resources {
namespace {

// Where the modules are when no folder is named: decided once, and a folder
// refused is said once.
SystemDirectory MachineSystemDirectory() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  std::string why;
  if (!error) {
    if (auto beside = BuildTreeFolder(program, QUILLOW_BUILD_TREE_DIGEST, why)) return {beside->string(), true};
    if (!why.empty()) OutputDebugStringA((why + "; using the modules this program carries").c_str());
  }
  const std::filesystem::path installed = QUILLOW_INSTALLED_SYSTEM_DIR;
  if (!std::filesystem::is_directory(installed, error)) return {installed.string(), false};
  why = WhyNotTrusted(installed);
  if (!why.empty())
    OutputDebugStringA(("the installed modules are not loaded: " + why + "; using the modules this program carries")
                           .c_str());
  return {installed.string(), why.empty()};
}

}  // namespace

std::optional<std::filesystem::path> BuildTreeFolder(const std::filesystem::path& program,
                                                     const std::string& buildTreeDigest, std::string& why) {
  const auto beside = program.parent_path() / "system";
  std::error_code error;
  const auto status = std::filesystem::symlink_status(beside, error);
  if (!std::filesystem::is_directory(status) && !std::filesystem::is_symlink(status)) return std::nullopt;
  const auto folder = std::filesystem::weakly_canonical(program.parent_path(), error);
  if (error || platform::Sha256Hex(folder.string()) != buildTreeDigest) {
    why = beside.string() + " is not loaded: only the program in its build tree uses a folder beside it";
    return std::nullopt;
  }
  if (std::string untrusted = WhyNotTrusted(beside); !untrusted.empty()) {
    why = beside.string() + " is not loaded: " + untrusted;
    return std::nullopt;
  }
  return beside;
}

SystemDirectory FindSystemDirectory() {
  if (const char* configured = std::getenv("QUILLOW_SYSTEM_DIR"); configured && *configured)
    return {configured, true};
  static const SystemDirectory s_machine = MachineSystemDirectory();
  return s_machine;
}

}  // namespace resources

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  const std::string directory = resources::FindSystemDirectory().path;
  if (directory.size() + 1 > size || !buffer) return UINT(directory.size() + 1);
  std::memcpy(buffer, directory.c_str(), directory.size() + 1);
  return UINT(directory.size());
}
