// The main window: its class, geometry, controls and window procedure.
#pragma once

#include <windows.h>

#define MAIN_WINDOW_CLASS "Quillow"

// Control id of the web view; its notifications carry it.
#define IDC_WEBVIEW 1001

// Client area of the two layouts: the full one has the web view across the
// top; the compact one leaves it out and moves everything below up by its height.
constexpr int kClientWidth = 510;
constexpr int kWebViewHeight = 290;
constexpr int kFullClientHeight = 422;
constexpr int kCompactClientHeight = kFullClientHeight - kWebViewHeight;

// Frame sizes that turn a client area into an outer window size.
struct FrameMetrics {
  int dialogFrameX;
  int dialogFrameY;
  int caption;
  int menu;
};

// Outer rectangle of a window with the given client height, centred by the
// size of the work area (its origin is not added back).
RECT MainWindowRect(const RECT& workArea, const FrameMetrics& frame, int clientHeight);

bool RegisterMainWindowClass(HINSTANCE instance);
HWND CreateMainWindow(HINSTANCE instance, LPCSTR title);
bool CreateMainControls(HWND window, const CREATESTRUCTA* create);
HWND CreateLabel(LPCSTR text, int x, int y, int width, int height, bool semibold, HWND parent);
HWND CreateWebView(HWND parent, HINSTANCE instance, LPCSTR address, int id, int x, int y, int width,
                   int height);

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
