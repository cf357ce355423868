// The status timer: ten ticks a second refresh the status line, the progress
// bar and, once, tell the user that the download is complete.
#pragma once

#include <windows.h>

#define IDT_STATUS 1

void OnStatusTimer(WPARAM timerId);
