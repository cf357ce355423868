#include "present/gtk/theme.h"

namespace platform {
namespace {

// Themes give labels, buttons and the progress trough minimum heights and
// paddings larger than the program's small controls (a 15-pixel label, a
// 25-pixel button, a 17-pixel bar): without these the text would be cut.
constexpr char kExactRectangles[] = R"css(
label, button, progressbar, progressbar trough, progressbar progress {
  min-height: 0; min-width: 0; padding-top: 0; padding-bottom: 0;
}
button { padding-left: 4px; padding-right: 4px; }
)css";

}  // namespace

void InstallTheme() {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kExactRectangles, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// As tall as the menu bar of a window: one entry is enough to tell.
int MenuBarHeight() {
  static int s_height = [] {
    GtkWidget* bar = g_object_ref_sink(gtk_menu_bar_new());
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), gtk_menu_item_new_with_label("File"));
    gtk_widget_show_all(bar);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_height(bar, &minimum, &natural);
    gtk_widget_destroy(bar);
    g_object_unref(bar);
    return natural;
  }();
  return s_height;
}

GdkRGBA WindowBackground() {
  GtkWidget* window = g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GdkRGBA* colour = nullptr;
  gtk_style_context_get(gtk_widget_get_style_context(window), GTK_STATE_FLAG_NORMAL,
                        GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &colour, nullptr);
  const GdkRGBA background = *colour;
  gdk_rgba_free(colour);
  gtk_widget_destroy(window);
  g_object_unref(window);
  return background;
}

}  // namespace platform
