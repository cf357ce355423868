#include "browser_probe.h"

#include <windows.h>
#include <shlwapi.h>

#include <string>

namespace {

// Major version of the browser library; all bits set until the first call.
DWORD s_browserVersion = 0xFFFFFFFF;

std::string BrowserLibraryPath() {
  char folder[MAX_PATH] = {};
  GetSystemDirectoryA(folder, MAX_PATH);
  return std::string(folder) + "/shdocvw.dll";
}

}  // namespace

bool BrowserAvailable() {
  if (s_browserVersion == 0xFFFFFFFF) {
    // Any failure below is remembered as "not available": the probe runs once.
    s_browserVersion = 0;
    if (HMODULE library = LoadLibraryA(BrowserLibraryPath().c_str())) {
      // Through void(*)(), the type that stands for any function.
      auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(
          reinterpret_cast<void (*)()>(GetProcAddress(library, "DllGetVersion")));
      if (getVersion) {
        DLLVERSIONINFO info = {};
        info.cbSize = sizeof(info);
        if (SUCCEEDED(getVersion(&info))) s_browserVersion = info.dwMajorVersion;
      }
      FreeLibrary(library);
    }
  }
  return s_browserVersion >= 5;
}
