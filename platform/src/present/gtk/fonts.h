// Fonts of LOGFONTA descriptions, as GTK draws them. The face is matched by
// fontconfig, so a face that is not installed falls back to the nearest one,
// drawn smaller where that one is wider than the text's room allows.
#pragma once

#include <gtk/gtk.h>
#include <windows.h>

#include <string>

namespace platform {

// The font as CSS for one widget (and the widgets inside it).
std::string FontCss(const LOGFONTA& font);

// The font's average character width and height in pixels, as a dialog's
// base units are measured.
SIZE MeasureDialogBaseUnits(const LOGFONTA& font);

}  // namespace platform
