// The modeless About dialog: credits and the engine's licence notice.
#pragma once

#include <windows.h>

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL InitAboutDialog(HWND dialog);
