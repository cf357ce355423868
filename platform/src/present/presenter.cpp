#include "present/presenter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "present/terminal/terminal_presenter.h"

namespace platform {
namespace {

std::unique_ptr<Presenter>& Installed() {
  static std::unique_ptr<Presenter> s_presenter;
  return s_presenter;
}

// The GTK presenter is not part of this build yet: every choice ends at the
// terminal, and asking for GTK says so.
std::unique_ptr<Presenter> ChoosePresenter() {
  const char* forced = std::getenv("QUILLOW_UI");
  const std::string choice = forced != nullptr ? forced : "";
  if (choice == "gtk")
    std::fprintf(stderr, "QUILLOW_UI=gtk: this build has no GTK presenter; using the terminal\n");
  else if (!choice.empty() && choice != "terminal")
    std::fprintf(stderr, "QUILLOW_UI=%s is not a presenter (terminal, gtk); using the terminal\n",
                 choice.c_str());
  return std::make_unique<TerminalPresenter>();
}

}  // namespace

Presenter& CurrentPresenter() {
  if (!Installed()) Installed() = ChoosePresenter();
  return *Installed();
}

void InstallPresenter(std::unique_ptr<Presenter> presenter) { Installed() = std::move(presenter); }

}  // namespace platform
