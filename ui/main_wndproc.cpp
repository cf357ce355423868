#include "about_dialog.h"
#include "app_state.h"
#include "main_window.h"
#include "page_address.h"
#include "page_colour.h"
#include "resource.h"
#include "shutdown.h"
#include "status_timer.h"
#include "webform.h"

namespace {

void OnWebViewNotification(WORD code) {
  if (code == WEBFN_NAVIGATE) {
    // The web view cancelled a navigation the page started; let it go there
    // as a navigation of our own when it is a web page.
    auto url = reinterpret_cast<LPCSTR>(SendMessageA(g_webView, WEBFM_GETNAVURL, 0, 0));
    if (IsWebAddress(url)) SetWindowTextA(g_webView, url);
  } else if (code == WEBFN_DOCUMENTCOMPLETE) {
    ApplyPageColour(g_webView);
    ShowWindow(g_webView, SW_SHOW);
  }
}

void OpenAboutDialog(HWND owner) {
  if (g_aboutDialog) {
    SetForegroundWindow(g_aboutDialog);
    return;
  }
  g_aboutDialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUT), owner,
                                     AboutDlgProc, 0);
}

void OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  // The button is told by its handle; a null handle (no button) must not
  // match the null lParam of a menu command.
  if (g_actionButton && reinterpret_cast<HWND>(lParam) == g_actionButton && HIWORD(wParam) == BN_CLICKED) {
    SendMessageA(window, WM_CLOSE, 0, 0);
  }
  if (LOWORD(wParam) == IDC_WEBVIEW) OnWebViewNotification(HIWORD(wParam));
  if (LOWORD(wParam) == IDM_HELP_ABOUT) OpenAboutDialog(window);
  if (LOWORD(wParam) == IDM_FILE_CLOSE) SendMessageA(g_mainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return CreateMainControls(window, reinterpret_cast<const CREATESTRUCTA*>(lParam)) ? 0 : -1;
    case WM_DESTROY:
      ShutdownApplication();
      return 0;
    case WM_COMMAND:
      OnCommand(window, wParam, lParam);
      break;
    case WM_TIMER:
      OnStatusTimer(wParam);
      // A shutdown reached from inside this tick (its completion box) was
      // left to finish once the tick is over.
      FinishDeferredShutdown();
      return 0;
    case WM_ENGINENEWS:
      OnEngineNews();  // may tick, as WM_TIMER
      FinishDeferredShutdown();
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
