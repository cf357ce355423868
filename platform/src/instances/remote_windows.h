// Top-level windows seen across processes of the same machine, so that a
// second instance can find the first one's window and ask it to the front.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// The window manager announces each visible top-level window of this process
// (again whenever its title changes) and withdraws it when it is destroyed.
void AnnounceTopLevelWindow(HWND window, const std::string& className, const std::string& title);
void WithdrawTopLevelWindow(HWND window);

// A handle that stands for a top-level window of another process with this
// class and title, or null. Valid for ShowWindow and SetForegroundWindow.
HWND FindRemoteWindow(const std::string& className, const std::string& title);
bool IsRemoteWindow(HWND window);

// Delivers a ShowWindow / SetForegroundWindow request to the owning process,
// whose presenter restores and raises the window (on its GUI thread).
BOOL ShowRemoteWindow(HWND window, int showCommand);
BOOL RaiseRemoteWindow(HWND window);

}  // namespace platform
