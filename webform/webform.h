// The web view's window class and its message protocol with the parent.
#pragma once

#include <windows.h>

// "WebformClass", registered during static initialisation by the file that
// defines this name, so that naming the class links its registration.
extern const char WEBFORM_CLASS[];

ATOM RegisterWebformClass();
LRESULT CALLBACK WebformWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Messages the parent sends to the web view.
#define WEBFM_READY (WM_USER + 0)
#define WEBFM_SET (WM_USER + 1)
#define WEBFM_GETNAVURL (WM_USER + 2)
#define WEBFM_GETNAVPARAM (WM_USER + 3)
#define WEBFM_GETDOCUMENT (WM_USER + 4)
#define WEBFM_GETBROWSER (WM_USER + 5)
#define WEBFM_GETELEMENT (WM_USER + 6)

// Notification codes, posted to the parent as the high word of WM_COMMAND.
#define WEBFN_NAVIGATE 2
#define WEBFN_DOCUMENTCOMPLETE 3
