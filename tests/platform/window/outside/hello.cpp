// A small Win32 program: a window with a file name, a status line, a progress
// bar and a button. It asks whether to start, then ticks ten times a second up
// to 100 %, says so and closes itself; started with "stay" it keeps ticking
// until it is closed. Its title carries its process id, so that another
// process can find it. Exit code: 0 after closing, 2 when told not to start.
#include <commctrl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <windows.h>

#define IDT_TICK 1

static HWND g_status;
static HWND g_bar;
static HWND g_button;
static int g_ticks;
static BOOL g_stay;

static HWND CreateLabel(HWND parent, const char* text, int x, int y, int width) {
  return CreateWindowExA(0, "static", text, WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_SIMPLE, x, y,
                         width, 15, parent, NULL, NULL, NULL);
}

static void OnTick(HWND window) {
  char status[32];
  ++g_ticks;
  snprintf(status, sizeof status, "Tick %d", g_ticks);
  SetWindowTextA(g_status, status);
  SendMessageA(g_bar, PBM_SETPOS, (g_ticks * 10) % (g_stay ? 100 : 101), 0);
  if (g_ticks == 10 && !g_stay) {
    KillTimer(window, IDT_TICK);
    SetWindowTextA(g_button, "Close");
    MessageBoxA(window, "All done.", "Hello", MB_OK | MB_ICONINFORMATION);
    SendMessageA(window, WM_CLOSE, 0, 0);
  }
}

static LRESULT CALLBACK HelloWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateLabel(window, "File:", 10, 22, 50);
      CreateLabel(window, "hello.bin", 60, 22, 440);
      CreateLabel(window, "Status:", 10, 47, 50);
      g_status = CreateLabel(window, "Initializing", 60, 47, 440);
      g_bar = CreateWindowExA(0, PROGRESS_CLASSA, NULL, WS_CHILD | WS_VISIBLE, 10, 75, 491, 17,
                              window, NULL, NULL, NULL);
      SendMessageA(g_bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
      g_button = CreateWindowExA(0, "button", "Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 420,
                                 106, 89, 25, window, NULL, NULL, NULL);
      return 0;
    case WM_COMMAND:
      if ((HWND)lParam == g_button && HIWORD(wParam) == BN_CLICKED)
        SendMessageA(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_TIMER:
      OnTick(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
  (void)previous;
  g_stay = strcmp(commandLine, "stay") == 0;
  InitCommonControls();

  WNDCLASSEXA windowClass;
  memset(&windowClass, 0, sizeof windowClass);
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = HelloWndProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
  windowClass.lpszClassName = "Hello";
  if (!RegisterClassExA(&windowClass)) return 1;
  char title[32];
  snprintf(title, sizeof title, "Hello %d", (int)getpid());
  HWND window = CreateWindowExA(0, "Hello", title, WS_SYSMENU | WS_MINIMIZEBOX, 100, 100, 516, 157,
                                NULL, NULL, instance, NULL);
  if (window == NULL) return 1;
  ShowWindow(window, showCommand);
  UpdateWindow(window);

  if (MessageBoxA(window, "Start?", "Hello", MB_YESNO) != IDYES) return 2;
  SetTimer(window, IDT_TICK, 100, NULL);
  MSG msg;
  while (GetMessageA(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return (int)msg.wParam;
}
