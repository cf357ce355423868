/*
 * Builds the child controls of the main window and stores the handles of those that change later
 * in the shared g_ variables. CreateMainControls picks one of two layouts by whether a browser is
 * available, then places everything from coordinates written for the full layout. Text controls
 * get their Tahoma font by message after creation.
 */
#include "app_state.h"
#include "browser_probe.h"
#include "fonts.h"
#include "main_window.h"
#include "webform.h"

#include <commctrl.h>

namespace {

// SS_NOPREFIX shows an ampersand in a file name as it is, instead of underlining the next letter.
constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_SIMPLE;

HFONT CreateTahomaFont(bool semibold) {
  return CreateProgramFont("Tahoma", -12, semibold ? FW_SEMIBOLD : FW_NORMAL);
}

// An empty group box; drawn partly outside the client area it becomes a line.
void CreateFrame(HWND parent, HINSTANCE instance, int x, int y, int width, int height) {
  CreateWindowExA(0, "button", "", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, x, y, width, height, parent,
                  nullptr, instance, nullptr);
}

}  // namespace

HWND CreateLabel(LPCSTR text, int x, int y, int width, int height, bool semibold, HWND parent) {
  HWND label = CreateWindowExA(0, "static", text, kLabelStyle, x, y, width, height, parent, nullptr,
                               nullptr, nullptr);
  SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(CreateTahomaFont(semibold)), 0);
  return label;
}

HWND CreateWebView(HWND parent, HINSTANCE instance, LPCSTR address, int id, int x, int y, int width,
                   int height) {
  // For a child window the menu argument carries the control id. WS_VISIBLE is left out, so the
  // view starts hidden.
  return CreateWindowExA(0, WEBFORM_CLASS, address, WS_CHILD | WS_CLIPSIBLINGS, x, y, width, height,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

bool CreateMainControls(HWND window, const CREATESTRUCTA* create) {
  HINSTANCE instance = create->hInstance;
  // Without the web view everything below it moves up by its height.
  const bool full = BrowserAvailable();
  // Subtracted from each y below the view: the status label sits at 337, or at 337 - 290 = 47 in
  // the compact layout.
  const int up = full ? 0 : kWebViewHeight;

  if (full) {
    g_webView = CreateWebView(window, instance, g_startPageUrl.c_str(), IDC_WEBVIEW, 0, 2, kClientWidth,
                              kWebViewHeight);
  }
  // Spans x -5 to 520 and y -8 to 2, so only the bottom edge falls inside the 510-wide client
  // area.
  CreateFrame(window, instance, -5, -8, 525, 10);  // the line under the menu bar, in both layouts
  CreateFrame(window, instance, 1, 292 - up, 509, 100);
  CreateLabel("File:", 10, 312 - up, 50, 15, true, window);
  CreateLabel("Status:", 10, 337 - up, 50, 15, true, window);
  g_fileLabel = CreateLabel(g_torrentName.c_str(), 60, 312 - up, 440, 15, false, window);
  g_statusLabel = CreateLabel("Initializing", 60, 337 - up, 440, 15, false, window);

  g_progressBar = CreateWindowExA(0, PROGRESS_CLASSA, nullptr, WS_CHILD | WS_VISIBLE, 10, 365 - up, 491,
                                  17, window, nullptr, instance, nullptr);
  // The low word is the minimum and the high word the maximum, so positions are percentages.
  SendMessageA(g_progressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));

  g_actionButton = CreateWindowExA(0, "button", "Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_VCENTER,
                                   420, 396 - up, 89, 25, window, nullptr, instance, nullptr);
  SendMessageA(g_actionButton, WM_SETFONT, reinterpret_cast<WPARAM>(CreateTahomaFont(false)), 0);
  return true;
}
