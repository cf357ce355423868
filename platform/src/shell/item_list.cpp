#include "shell/item_list.h"

#include "kernel/code_pages.h"

#include <algorithm>
#include <cstring>

namespace platform {

PIDLIST_ABSOLUTE MakeItemList(const std::string& path) {
  auto* list = static_cast<PIDLIST_ABSOLUTE>(CoTaskMemAlloc(sizeof(ITEMIDLIST) + path.size() + 1));
  if (list == nullptr) return nullptr;
  list->pathLength = path.size();
  std::memcpy(list->path, path.c_str(), path.size() + 1);
  return list;
}

}  // namespace platform

// Fails, leaving `path` empty, when the path does not fit in MAX_PATH.
BOOL WINAPI SHGetPathFromIDListA(PCIDLIST_ABSOLUTE itemList, LPSTR path) {
  if (path == nullptr) return FALSE;
  path[0] = '\0';
  if (itemList == nullptr || itemList->pathLength == 0 || itemList->pathLength >= MAX_PATH)
    return FALSE;
  std::memcpy(path, itemList->path, itemList->pathLength + 1);
  return TRUE;
}

// Fails, leaving `path` empty, when the path and its NUL do not fit in
// `pathLength` units.
BOOL WINAPI SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE itemList, LPWSTR path, DWORD pathLength, GPFIDL_FLAGS) {
  if (path == nullptr || pathLength == 0) return FALSE;
  path[0] = u'\0';
  if (itemList == nullptr || itemList->pathLength == 0) return FALSE;
  const std::u16string wide = platform::Utf16FromUtf8(std::string(itemList->path, itemList->pathLength));
  if (wide.size() >= pathLength) return FALSE;
  std::copy(wide.begin(), wide.end(), path);
  path[wide.size()] = u'\0';
  return TRUE;
}
