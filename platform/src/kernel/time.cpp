/*
 * Sleeps and counts milliseconds for the Win32 calls.
 */
#include <time.h>

#include <chrono>
#include <thread>

#include <windows.h>

void WINAPI Sleep(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD WINAPI GetTickCount(void) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The cast wraps to 0 every 2^32 ms, about 49.7 days.
  return static_cast<DWORD>(now.tv_sec * 1000ull + now.tv_nsec / 1000000);
}
