// The built-in controls: button, static, edit and progress bar.
#include <commctrl.h>

#include <algorithm>

#include "window/window_classes.h"
#include "window/window_manager.h"

namespace platform {
namespace {

// WM_SETFONT and WM_GETFONT, which every text control answers alike.
bool HandleFontMessage(HWND handle, UINT message, WPARAM wParam, LRESULT& result) {
  Window* window = FindWindowData(handle);
  if (window == nullptr) return false;
  if (message == WM_SETFONT) {
    window->font = reinterpret_cast<HFONT>(wParam);
    WindowChanged(handle);
    result = 0;
    return true;
  }
  if (message == WM_GETFONT) {
    result = reinterpret_cast<LRESULT>(window->font);
    return true;
  }
  return false;
}

// Font messages are answered first, so DefWindowProcA sees a message only when HandleFontMessage
// has returned false for it, as it does for a handle with no window data.
LRESULT TextControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  if (HandleFontMessage(window, message, wParam, result)) return result;
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  // A click becomes a synchronous WM_COMMAND to the parent, with the button's id in the low word
  // of wParam and BN_CLICKED in the high word. Group boxes and buttons closed to input send
  // nothing, yet the message still counts as handled. The parent's handler may destroy the button,
  // so `button` must not be used after the send.
  if (message == BM_CLICK) {
    Window* button = FindWindowData(handle);
    if (button != nullptr && (button->style & BS_TYPEMASK) != BS_GROUPBOX &&
        IsEnabledForInput(handle))
      SendMessageA(button->parent, WM_COMMAND,
                   MAKEWPARAM(static_cast<WORD>(button->id), BN_CLICKED),
                   reinterpret_cast<LPARAM>(handle));
    return 0;
  }
  return TextControlProc(handle, message, wParam, lParam);
}

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TextControlProc(window, message, wParam, lParam);
}

LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TextControlProc(window, message, wParam, lParam);
}

LRESULT CALLBACK ProgressProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* bar = FindWindowData(handle);
  if (bar == nullptr) return 0;
  switch (message) {
    case PBM_SETRANGE: {
      const LRESULT previous = MAKELONG(bar->rangeMin, bar->rangeMax);
      bar->rangeMin = LOWORD(lParam);
      bar->rangeMax = HIWORD(lParam);
      // std::clamp needs its upper bound to be no lower than its lower one, hence the max: a range
      // of 10 to 5 acts as 10 to 10 and moves the position to 10.
      bar->position =
          std::clamp(bar->position, bar->rangeMin, std::max(bar->rangeMin, bar->rangeMax));
      WindowChanged(handle);
      return previous;
    }
    // Gives back the position before the change and reports a change only when the clamped value
    // differs. With a range of 0 to 100, setting 150 stores 100, and setting 150 again reports
    // nothing.
    case PBM_SETPOS: {
      const int previous = bar->position;
      bar->position = std::clamp(static_cast<int>(wParam), bar->rangeMin,
                                 std::max(bar->rangeMin, bar->rangeMax));
      if (bar->position != previous) WindowChanged(handle);
      return previous;
    }
  }
  return DefWindowProcA(handle, message, wParam, lParam);
}

}  // namespace platform
