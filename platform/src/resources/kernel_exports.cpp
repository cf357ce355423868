#include "kernel_exports.h"

#include <winbase.h>

#include <cstring>

namespace resources {
namespace {

template <typename Function>
FARPROC AddressOf(Function* function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

struct Export {
  const char* name;
  FARPROC address;
};

// Only the functions the program looks up at run time.
const Export kExports[] = {
    {"GetDiskFreeSpaceExA", AddressOf(&GetDiskFreeSpaceExA)},
    {"GetDiskFreeSpaceA", AddressOf(&GetDiskFreeSpaceA)},
};

}  // namespace

FARPROC KernelExport(LPCSTR name) {
  for (const Export& entry : kExports)
    if (std::strcmp(entry.name, name) == 0) return entry.address;
  return nullptr;
}

}  // namespace resources
