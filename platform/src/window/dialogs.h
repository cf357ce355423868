// Modeless dialogs made from extended dialog templates.
#pragma once

#include <windows.h>

#include <string_view>

namespace platform {

// Builds the dialog and its controls from template bytes, sends
// WM_INITDIALOG and shows the dialog when its style has WS_VISIBLE. Null when
// the template is damaged or the dialog was destroyed while being set up.
HWND CreateDialogFromTemplate(std::string_view templateBytes, HINSTANCE instance, HWND owner,
                              DLGPROC dialogProc, LPARAM initParam);

}  // namespace platform
