/*
 * Registers the window class and creates the main window at a size worked out from the client area
 * it must hold. CreateMainWindow gathers the work area and frame metrics, and MainWindowRect does
 * the arithmetic without touching the system. The class must be registered before the window is
 * created.
 */
#include "main_window.h"

#include "app_state.h"
#include "browser_probe.h"
#include "resource.h"

RECT MainWindowRect(const RECT& workArea, const FrameMetrics& frame, int clientHeight) {
  const int width = 2 * frame.dialogFrameX + kClientWidth;
  const int height = 2 * frame.dialogFrameY + frame.caption + frame.menu + clientHeight;
  // Centres the client size, not the outer one: a work area 1920 wide gives 960 - 255 = 705.
  const int x = (workArea.right - workArea.left) / 2 - kClientWidth / 2;
  const int y = (workArea.bottom - workArea.top) / 2 - clientHeight / 2;
  return RECT{x, y, x + width, y + height};
}

bool RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainWndProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A system colour stands in for a brush only with 1 added.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
  windowClass.lpszClassName = MAIN_WINDOW_CLASS;
  windowClass.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAIN));
  return RegisterClassExA(&windowClass) != 0;
}

HWND CreateMainWindow(HINSTANCE instance, LPCSTR title) {
  RECT workArea = {};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
  const FrameMetrics frame = {GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME),
                              GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CYMENU)};
  // Must agree with the layout CreateMainControls picks by the same test.
  const int clientHeight = BrowserAvailable() ? kFullClientHeight : kCompactClientHeight;
  const RECT rect = MainWindowRect(workArea, frame, clientHeight);
  // WM_CREATE is handled before this call returns, so the assignment comes after it.
  g_mainWindow = CreateWindowExA(WS_EX_WINDOWEDGE, MAIN_WINDOW_CLASS, title, WS_SYSMENU | WS_MINIMIZEBOX,
                                 rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                 nullptr, nullptr, instance, nullptr);
  return g_mainWindow;
}
