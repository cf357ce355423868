// The compact text form of a window, for presenters without pixels.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace platform {

// The title, then one line per row of visible controls (controls whose top
// edges line up, left to right): labels as their text, push buttons as
// "[ Caption ]", a progress bar as a bar with its percentage, an edit
// control as its lines. Empty for an unknown window. Given `columns`, a
// progress bar narrows so that its line fits and the percentage stays.
std::vector<std::string> WindowLines(HWND window, size_t columns = 0);

}  // namespace platform
