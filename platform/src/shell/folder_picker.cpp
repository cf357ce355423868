#include <cstring>
#include <filesystem>

#include "shell/item_list.h"
#include "window/modal.h"

// The prompt is the presenter's; the root, the flags and a callback make no
// difference, and the item is always a file-system folder.
PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderA(LPBROWSEINFOA browseInfo) {
  if (browseInfo == nullptr) return nullptr;
  std::optional<std::string> folder = platform::BrowseForFolder(
      browseInfo->hwndOwner, browseInfo->lpszTitle ? browseInfo->lpszTitle : "");
  if (!folder) return nullptr;
  if (browseInfo->pszDisplayName) {
    std::filesystem::path path = std::filesystem::path(*folder).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();  // a trailing separator
    std::string name = path.filename().string();
    if (name.empty()) name = path.string();  // the root
    std::strncpy(browseInfo->pszDisplayName, name.c_str(), MAX_PATH - 1);
    browseInfo->pszDisplayName[MAX_PATH - 1] = '\0';
  }
  browseInfo->iImage = 0;
  return platform::MakeItemList(*folder);
}
