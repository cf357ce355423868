#include "shell/item_list.h"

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
