/*
 * Repeats an attempt with doubling waits while the last error says the file is held.
 */
#include "held_files_win32.h"

#include <windows.h>

namespace {

constexpr DWORD kFirstWait = 50;    // ms
constexpr DWORD kLongestWait = 1600;  // ms: 3150 ms of waits in all

bool IsHeld(DWORD code, bool deniedWhileHeld) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
         (deniedWhileHeld && code == ERROR_ACCESS_DENIED);
}

}  // namespace

bool RetryWhileHeld(const std::function<bool()>& attempt, bool deniedWhileHeld) {
  for (DWORD wait = kFirstWait;; wait *= 2) {
    if (attempt()) return true;
    const DWORD code = GetLastError();
    // Waits 50, 100, 200, 400, 800 and 1600 ms; at 3200 the seventh failure is final.
    if (!IsHeld(code, deniedWhileHeld) || wait > kLongestWait) return false;
    Sleep(wait);
    SetLastError(code);
  }
}
