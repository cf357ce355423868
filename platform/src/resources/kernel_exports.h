// The kernel functions a program may resolve by name from "kernel32.dll".
#pragma once

#include <windef.h>

namespace resources {

FARPROC KernelExport(LPCSTR name);

}  // namespace resources
