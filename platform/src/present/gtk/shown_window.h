// The GTK widgets that show one window of the layer, and what they show now,
// so that a change redraws only the widget it concerns.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "window/window_manager.h"

namespace platform {

struct ShownTopLevel {
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;  // the client area, where the children go
  std::string title;
};

struct ShownControl {
  GtkWidget* outer = nullptr;  // placed in the client area
  GtkWidget* inner = nullptr;  // the label, button, text view or progress bar
  bool hosted = false;         // a widget someone else made (HostNativeWidget)
  // What is shown now; no text before the first update.
  std::optional<std::string> text;
  RECT rect{};
  bool visible = false;
  bool enabled = true;
  HFONT font = nullptr;
  double fraction = -1;
};

// A top-level window with its menu bar and client area, not yet shown.
// `owner` is the owning window's GTK window, or null.
ShownTopLevel BuildTopLevel(const Window& window, GtkWindow* owner);

// The widgets of a built-in control; empty widgets for a class that has none.
ShownControl BuildControl(const Window& window);
// Brings the widgets up to date with the window, touching only what changed.
void UpdateControl(ShownControl& shown, const Window& window, GtkWidget* area);

// A caption as GTK writes mnemonics: "&x" marks one, "&&" is an ampersand.
std::string MnemonicText(const std::string& text);
// Text as GTK takes it: valid UTF-8, and CR LF line breaks as LF.
std::string DisplayText(const std::string& text);

}  // namespace platform
