// The module's entry: the layer loads it when a display is to be used.
#include <cstdio>

#include "present/gtk/gtk_entry.h"
#include "present/gtk/gtk_presenter.h"

extern "C" __attribute__((visibility("default"))) platform::Presenter* OpenGtkPresenter(
    char* error, std::size_t errorSize) {
  g_set_prgname("quillow");
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("WAYLAND_DISPLAY") ? g_getenv("WAYLAND_DISPLAY") : g_getenv("DISPLAY");
    std::snprintf(error, errorSize, "cannot open the display %s", display ? display : "(none named)");
    return nullptr;
  }
  return new platform::GtkPresenter();
}
