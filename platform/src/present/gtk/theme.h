// What the layer takes from the GTK theme: a few rules that let widgets take
// exact pixel rectangles, the menu bar's height and the window background.
#pragma once

#include <gtk/gtk.h>

namespace platform {

void InstallTheme();
int MenuBarHeight();
GdkRGBA WindowBackground();

}  // namespace platform
