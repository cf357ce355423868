#include "kernel_exports.h"

#include <winbase.h>

#include <cstring>

namespace resources {
namespace {

struct Export {
  const char* name;
  FARPROC address;
};

// Only the functions the program looks up at run time.
const Export kExports[] = {
    {"GetDiskFreeSpaceExA", reinterpret_cast<FARPROC>(&GetDiskFreeSpaceExA)},
    {"GetDiskFreeSpaceA", reinterpret_cast<FARPROC>(&GetDiskFreeSpaceA)},
};

}  // namespace

FARPROC KernelExport(LPCSTR name) {
  for (const Export& entry : kExports)
    if (std::strcmp(entry.name, name) == 0) return entry.address;
  return nullptr;
}

}  // namespace resources
