// The one seam outside Win32: a window of the layer shows a widget of the
// presenter's toolkit (a GtkWidget on the GTK presenter) in its place. The
// browser control uses it to show its web view inside the host's window.
#pragma once

#include <windef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Whether the presenter of the process draws toolkit widgets at all (not in
// the terminal).
BOOL WINAPI CanHostNativeWidgets(void);

// Shows `widget` (a GtkWidget*, referenced by the layer while shown) at the
// window's rectangle, visible when the window is; null takes it away again.
// The layer keeps it in place as the window moves, shows or hides, and lets
// it go when the window is destroyed. FALSE for an unknown window, a top-level
// window, or a presenter without widgets.
BOOL WINAPI HostNativeWidget(HWND window, void* widget);

#ifdef __cplusplus
}
#endif
