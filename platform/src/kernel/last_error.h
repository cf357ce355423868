// The thread's last error, set from a failed system call.
#pragma once

#include <windows.h>

#include <cerrno>

namespace platform {

DWORD Win32ErrorFromErrno(int error);
// Sets the last error from errno and returns `failure`, for one-line returns.
template <typename T>
T FailWithErrno(T failure) {
  SetLastError(Win32ErrorFromErrno(errno));
  return failure;
}

}  // namespace platform
