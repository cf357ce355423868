#include "present/presenter.h"

#include <dlfcn.h>
#include <winbase.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "present/gtk/gtk_entry.h"
#include "present/terminal/terminal_presenter.h"
#include "resources/system_libraries.h"

namespace platform {
namespace {

std::unique_ptr<Presenter>& Installed() {
  static std::unique_ptr<Presenter> s_presenter;
  return s_presenter;
}

bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return true;
  return false;
}

// The GTK presenter, or null with the reason. The module stays loaded for
// the life of the process.
std::unique_ptr<Presenter> OpenGtk(std::string& why) {
  const resources::OpenedLibrary opened = resources::OpenLibrary(kGtkPresenterModule);
  if (opened.library == nullptr) {
    why = opened.why;
    return nullptr;
  }
  auto open = reinterpret_cast<OpenGtkPresenterFunction>(dlsym(opened.library, kOpenGtkPresenter));
  if (open == nullptr) {
    why = std::string(kGtkPresenterModule) + " has no " + kOpenGtkPresenter;
    return nullptr;
  }
  char error[512] = "";
  std::unique_ptr<Presenter> presenter(open(error, sizeof error));
  if (!presenter) why = error;
  return presenter;
}

// QUILLOW_UI=gtk without a usable display is an error the user asked for;
// otherwise a display that cannot be used leaves the terminal, said once.
std::unique_ptr<Presenter> ChoosePresenter() {
  const char* forced = std::getenv("QUILLOW_UI");
  const std::string choice = forced != nullptr ? forced : "";
  if (!choice.empty() && choice != "terminal" && choice != "gtk")
    std::fprintf(stderr, "QUILLOW_UI=%s is not a presenter (terminal, gtk); choosing one\n",
                 choice.c_str());
  if (choice == "terminal") return std::make_unique<TerminalPresenter>();
  if (choice == "gtk" || DisplayNamed()) {
    std::string why;
    if (auto gtk = OpenGtk(why)) return gtk;
    if (choice == "gtk") {
      std::fprintf(stderr, "QUILLOW_UI=gtk: no GTK presenter: %s\n", why.c_str());
      std::exit(1);
    }
    OutputDebugStringA(("No window on the display (" + why + "); using the terminal").c_str());
  }
  return std::make_unique<TerminalPresenter>();
}

}  // namespace

Presenter& CurrentPresenter() {
  if (!Installed()) Installed() = ChoosePresenter();
  return *Installed();
}

void InstallPresenter(std::unique_ptr<Presenter> presenter) { Installed() = std::move(presenter); }

}  // namespace platform
