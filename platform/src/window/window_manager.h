// The windows of the process: classes, handles, the window tree and the
// state each window keeps. Everything here runs on the GUI thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace platform {

struct MenuItem {
  std::string text;
  UINT id = 0;
  bool popup = false;
  std::vector<MenuItem> items;  // a popup's entries
};
using Menu = std::vector<MenuItem>;

struct Window {
  HWND handle = nullptr;
  std::string className;  // as registered
  WNDPROC proc = nullptr;
  DWORD style = 0;  // WS_VISIBLE and WS_DISABLED are the visibility and enabled state
  DWORD exStyle = 0;
  std::string text;
  RECT rect{};            // top level: the frame on the screen; child: in the parent's client area
  HWND parent = nullptr;  // child windows
  HWND owner = nullptr;   // top-level windows
  std::vector<HWND> children;  // in creation order
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  HFONT font = nullptr;
  Menu menu;  // a top-level window's menu bar
  HICON smallIcon = nullptr;
  bool destroying = false;
  // Progress bar
  int rangeMin = 0;
  int rangeMax = 100;
  int position = 0;
  // Dialogs
  DLGPROC dialogProc = nullptr;
  HFONT dialogFont = nullptr;  // made from the template, deleted with the dialog
};

// The window behind a handle; null for a null, unknown or destroyed handle.
// The pointer is valid until the next call that may destroy windows.
Window* FindWindowData(HWND window);
bool IsTopLevel(const Window& window);
HWND TopLevelOf(HWND window);
// Top-level windows in creation order.
std::vector<HWND> TopLevelWindows();

// The insets of a top-level window's frame, caption and menu bar around its
// client area (left, top, right, bottom).
RECT NonClientInsets(const Window& window);
// The client area's top-left corner on the screen (top level) or in the
// parent's client area (child).
POINT ClientOrigin(const Window& window);

bool IsEnabledForInput(HWND window);  // the window and its top-level window are enabled
void SetEnabled(HWND window, bool enabled);

// The window that has the keyboard focus, or null.
HWND FocusedWindow();
void SetFocusedWindow(HWND window);

// Tells the presenter that the window changed, and keeps the announcement of
// visible top-level windows to other processes current.
void WindowChanged(HWND window);

// Sends WM_CREATE and, unless it aborts, WM_SIZE; shows the window when its
// creation style asked for it. Null when creation was aborted.
HWND FinishCreation(HWND window, DWORD requestedStyle, CREATESTRUCTA& create);

}  // namespace platform
