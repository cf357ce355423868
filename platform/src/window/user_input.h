// What presenters report of the user's actions. Each arrives through the
// thread's queue, as input does; a disabled window (the owner of an open
// prompt) takes none.
#pragma once

#include <windows.h>

namespace platform {

// A click on a button: the button tells its parent (BN_CLICKED).
void PressButton(HWND button);
// The close box of a top-level window: WM_CLOSE.
void PressCloseBox(HWND window);
// A menu item of a window's menu bar: WM_COMMAND with the item's id.
void ChooseMenuItem(HWND window, UINT id);
// A request from outside to close the program (a signal): WM_CLOSE to every
// top-level window, enabled or not.
void CloseTopLevelWindows();

}  // namespace platform
