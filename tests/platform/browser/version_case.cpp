// Asks the browser library of the system directory for its version, as the
// program's probe does, and prints the answer: "version N" or "no version".
#include <windows.h>
#include <shlwapi.h>

#include <cstdio>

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
  if (getVersion != nullptr && SUCCEEDED(getVersion(&info)))
    std::printf("version %u\n", info.dwMajorVersion);
  else
    std::puts("no version");
  FreeLibrary(library);
  return 0;
}
