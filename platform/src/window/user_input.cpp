/*
 * Posts each action as a message to be dispatched later; the close box and menu items are dropped
 * first when the window or its top-level window is disabled.
 */
#include "window/user_input.h"

#include "window/window_manager.h"

namespace platform {

void PressButton(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

void PressCloseBox(HWND window) {
  if (IsEnabledForInput(window)) PostMessageA(window, WM_CLOSE, 0, 0);
}

void ChooseMenuItem(HWND window, UINT id) {
  if (IsEnabledForInput(window)) PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void CloseTopLevelWindows() {
  for (HWND window : TopLevelWindows()) PostMessageA(window, WM_CLOSE, 0, 0);
}

}  // namespace platform
