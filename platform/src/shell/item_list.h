// Item lists of this layer: each names one file-system folder by its path.
#pragma once

#include <shlobj.h>

#include <string>

// Allocated with CoTaskMemAlloc as one block, so CoTaskMemFree frees it.
struct _ITEMIDLIST {
  DWORD pathLength;
  char path[];  // NUL-terminated
};

namespace platform {

// Null when out of memory.
PIDLIST_ABSOLUTE MakeItemList(const std::string& path);

}  // namespace platform
