// The status timer: ten ticks a second refresh the status line, the progress
// bar and, once, tell the user that the download is complete. While nothing
// shown can change, the timer stops; the engine's news starts it again.
#pragma once

#include <windows.h>

#define IDT_STATUS 1

// Posted to the main window from the engine's thread when the engine has
// news (alerts) for the program.
#define WM_ENGINENEWS (WM_APP + 0)

// Starts the timer afresh on the main window for the download in g_torrent, and
// asks the engine in g_session to tell the window its news.
void StartStatusTimer();

void OnStatusTimer(WPARAM timerId);
void OnEngineNews();
