// Asks the browser library of the system directory for its version, as the
// program's probe does, and prints the answer: "version N" or "no version",
// then, after "no version", "WebKit loaded" when the answer brought WebKit
// into the process all the same.
#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool WebKitLoaded() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("libwebkit2gtk") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  HMODULE library = LoadLibraryA("shdocvw.dll");
  if (library == nullptr) {
    std::puts("not loaded");
    return 1;
  }
  auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "DllGetVersion")));
  DLLVERSIONINFO info{};
  info.cbSize = sizeof info;
  if (getVersion != nullptr && SUCCEEDED(getVersion(&info))) {
    std::printf("version %u\n", info.dwMajorVersion);
  } else {
    std::puts("no version");
    if (WebKitLoaded()) std::puts("WebKit loaded");
  }
  FreeLibrary(library);
  return 0;
}
