#include "shell/special_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "shell/item_list.h"

namespace platform {
namespace {

std::optional<std::string> AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;  // relative ones are invalid
  return std::string(value);
}

}  // namespace

std::optional<std::string> ApplicationDataFolder() {
  if (auto dataHome = AbsoluteVariable("XDG_DATA_HOME")) return dataHome;
  if (auto home = AbsoluteVariable("HOME"))
    return (std::filesystem::path(*home) / ".local" / "share").string();
  return std::nullopt;
}

}  // namespace platform

// The application-data folder always exists for a Windows program; here it
// is made (private to the user) when missing. If that fails the path is still
// given, and the caller meets the error where it writes.
HRESULT WINAPI SHGetSpecialFolderLocation(HWND, int folder, PIDLIST_ABSOLUTE* itemList) {
  if (itemList == nullptr) return E_POINTER;
  *itemList = nullptr;
  if (folder != CSIDL_APPDATA) return E_INVALIDARG;
  std::optional<std::string> path = platform::ApplicationDataFolder();
  if (!path) return E_FAIL;
  std::error_code error;
  if (std::filesystem::create_directories(*path, error))
    std::filesystem::permissions(*path, std::filesystem::perms::owner_all, error);
  *itemList = platform::MakeItemList(*path);
  return *itemList ? S_OK : E_OUTOFMEMORY;
}
