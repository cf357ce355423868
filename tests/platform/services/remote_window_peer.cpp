// A process with one visible top-level window, for tests that reach it from
// another process. Arguments: the window's class and title. It says "ready"
// on standard output once the window is shown, and ends when closed.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = argv[1];
  if (!RegisterClassExA(&windowClass)) return 1;
  HWND window = CreateWindowExA(0, argv[1], argv[2], WS_OVERLAPPED | WS_CAPTION, 0, 0, 200, 100, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, SW_SHOW);
  std::printf("ready\n");
  std::fflush(stdout);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
