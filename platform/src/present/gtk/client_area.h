// The client area of a top-level window: a container of exactly the client
// size whose children sit at exact pixel rectangles, whatever the theme
// would like them to be, and are cut at their edges. It has a window of its
// own, so children placed partly outside it are cut at its edges too.
#pragma once

#include <gtk/gtk.h>

namespace platform {

GtkWidget* NewClientArea(int width, int height);
// Adds or moves a child to its rectangle in client coordinates.
void PlaceInClientArea(GtkWidget* area, GtkWidget* child, int x, int y, int width, int height);

}  // namespace platform
