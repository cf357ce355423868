#include "status_timer.h"

#include "app_state.h"
#include "download_watch.h"
#include "status.h"

#include <commctrl.h>

#include <libtorrent/torrent_handle.hpp>

#include <string>

namespace {

void ShowStatus(const std::string& line) {
  static std::string s_lastStatus;
  if (line == s_lastStatus) return;
  SendMessageA(g_statusLabel, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(line.c_str()));
  s_lastStatus = line;
}

void ShowPercent(int percent) {
  if (percent == g_lastPercent) return;
  SendMessageA(g_progressBar, PBM_SETPOS, percent, 0);
  g_lastPercent = percent;
}

void ShowCompletion() {
  g_completionShown = true;
  SendMessageA(g_actionButton, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Close"));
  MessageBoxA(g_mainWindow, "Download completed successfully!", "Download complete!",
              MB_ICONINFORMATION);
}

// A download the engine stopped, or that cannot go on, is told once.
void ShowStopped(const std::string& reason) {
  MessageBoxA(g_mainWindow, reason.c_str(), "Torrent Problem!", MB_ICONERROR);
}

}  // namespace

void OnStatusTimer(WPARAM timerId) {
  if (timerId != IDT_STATUS) return;
  if (g_timerBusy || g_shuttingDown) return;
  g_timerBusy = true;
  try {
    libtorrent::torrent_status::state_t state = g_torrent.status().state;
    std::optional<std::string> stopped = WatchDownload(*g_session, g_torrent);
    ShowStatus(FormatStatusLine(g_torrent));
    int percent = GetProgressPercent(g_torrent);
    ShowPercent(percent);
    // The percentage reaches 100 only when the engine reports all data present.
    if (!g_completionShown && percent == 100 && IsComplete(state)) ShowCompletion();
    if (stopped) ShowStopped(*stopped);
  } catch (const std::exception& error) {
    // The engine no longer knows the download: this tick shows nothing.
    OutputDebugStringA(("Quillow: status not available: " + std::string(error.what())).c_str());
  }
  g_timerBusy = false;
}
