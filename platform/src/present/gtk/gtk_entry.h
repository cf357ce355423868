// How the layer opens the GTK presenter, a module of the system directory:
// the executable needs no desktop library to start on a server.
#pragma once

#include <cstddef>

namespace platform {

class Presenter;

// The module's file in the system directory.
inline constexpr const char* kGtkPresenterModule = "gtk-presenter.so";

// The module's one export. Opens the display and returns a new presenter, or
// null with the reason in `error` when no display can be opened.
inline constexpr const char* kOpenGtkPresenter = "OpenGtkPresenter";
using OpenGtkPresenterFunction = Presenter* (*)(char* error, std::size_t errorSize);

}  // namespace platform
