/*
 * Passes a caller's widget on to the current presenter, for known child windows only; a null
 * window merely asks whether hosting is possible.
 */
#include <nativehost.h>

#include "present/presenter.h"
#include "window/window_manager.h"

BOOL WINAPI CanHostNativeWidgets() { return platform::CurrentPresenter().HostWidget(nullptr, nullptr); }

BOOL WINAPI HostNativeWidget(HWND window, void* widget) {
  const platform::Window* data = platform::FindWindowData(window);
  if (data == nullptr || platform::IsTopLevel(*data)) return FALSE;
  return platform::CurrentPresenter().HostWidget(window, widget);
}
