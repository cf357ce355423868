// A private X display for the tests of one process, and what a test does on
// it as a person would: click with xdotool and look with ImageMagick.
#pragma once

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <string>

class PrivateDisplay {
 public:
  // Starts Xvfb and points DISPLAY at it. The home and XDG folders move to
  // `home` (each XDG folder named like its variable; the runtime folder
  // beside it), and GSettings keeps to memory, so nothing is written to the
  // real home.
  explicit PrivateDisplay(const std::filesystem::path& home);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

 private:
  pid_t server_ = -1;
};

// Standard output of a shell command; the command bounds its own time.
std::string Output(const std::string& command);

// The X window of the visible top-level window titled exactly `title`, or
// empty.
std::string FindXWindow(const std::string& title);
// Clicks with `button` at (x, y) of the X window.
void Click(const std::string& xWindow, int x, int y, int button = 1);
// The colour of one pixel of the X window.
std::array<unsigned char, 3> Pixel(const std::string& xWindow, int x, int y);
