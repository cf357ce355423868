#include "status_timer.h"

#include "app_state.h"
#include "disk_changes.h"
#include "download.h"
#include "download_integrity.h"
#include "download_watch.h"
#include "session.h"
#include "status.h"

#include <commctrl.h>

#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

const UINT kTickPeriod = 100;  // milliseconds

// What the last tick read and showed, and whether the timer is stopped
// until the engine has news. Starting the timer starts them afresh.
std::optional<StatusFields> s_lastFields;
std::chrono::steady_clock::time_point s_lastRead;
std::string s_lastStatus;
bool s_ticksStopped = false;
// A tick or news that came while a tick was busy (its box open) was not
// read: the timer must not stop on that busy tick's old snapshot.
bool s_tickMissed = false;

void ShowStatus(const std::string& line) {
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

// A settled download needs no ticks: each would wake the process and the
// engine ten times a second for nothing. News that came with the tick may
// be newer than its snapshot, so the timer then keeps going.
void PaceTicks(const StatusFields& fields, bool news) {
  if (!s_ticksStopped && !news && s_lastFields && IsSettled(*s_lastFields, fields)) {
    KillTimer(g_mainWindow, IDT_STATUS);
    s_ticksStopped = true;
    PaceEngineTick(*g_session, true);
  }
  s_lastFields = fields;
}

void RestartTicks() {
  SetTimer(g_mainWindow, IDT_STATUS, kTickPeriod, nullptr);
  s_ticksStopped = false;
  PaceEngineTick(*g_session, false);
}

}  // namespace

void StartStatusTimer() {
  // Nothing read or shown yet: the first news is told at once, and the
  // first tick writes the line over the label's own text.
  s_lastFields.reset();
  s_lastStatus.clear();
  s_ticksStopped = false;
  s_tickMissed = false;
  SetTimer(g_mainWindow, IDT_STATUS, kTickPeriod, nullptr);
  // Called on the engine's thread when its alert queue stops being empty;
  // news already queued is told at once. The next tick empties the queue.
  HWND window = g_mainWindow;
  g_session->set_alert_notify([window] { PostMessageA(window, WM_ENGINENEWS, 0, 0); });
  // So is a file that the disk back end found changed while nothing read it.
  SetFileChangeListener([window] { PostMessageA(window, WM_ENGINENEWS, 0, 0); });
}

void OnEngineNews() {
  if (!TicksOnNews(s_lastFields, s_ticksStopped)) return;
  if (s_ticksStopped) RestartTicks();
  OnStatusTimer(IDT_STATUS);
}

void OnStatusTimer(WPARAM timerId) {
  if (timerId != IDT_STATUS) return;
  if (g_timerBusy) s_tickMissed = true;
  if (g_timerBusy || g_shuttingDown) return;
  g_timerBusy = true;
  s_tickMissed = false;
  try {
    libtorrent::torrent_status status = ReadStatus(g_torrent);
    std::vector<libtorrent::alert*> news;
    g_session->pop_alerts(&news);
    std::optional<std::string> stopped = WatchDownload(*g_session, news, g_torrent, status);
    // Complete only once every piece is found in the files; the check this
    // may start shows from this tick on.
    std::optional<std::string> changed;
    const CompletionStep step = g_completionShown || stopped
                                    ? CompletionStep::kWait
                                    : AdvanceCompletion(g_torrent, status, changed);
    StatusFields fields = StatusFieldsOf(status);
    const auto now = std::chrono::steady_clock::now();
    if (s_lastFields) {
      FillMissingRates(*s_lastFields, std::chrono::duration<double>(now - s_lastRead).count(), fields);
    }
    s_lastRead = now;
    ShowStatus(FormatStatusText(fields));
    const int percent = ProgressPercent(fields);
    ShowPercent(percent);
    // The percentage reaches 100 only when the engine reports all data present.
    if (step == CompletionStep::kShow && percent == 100) ShowCompletion();
    if (stopped) ShowStopped(*stopped);
    if (changed) ShowStopped(*changed);
    KeepResumeData(news, status, now);
    PaceTicks(fields, !news.empty() || step == CompletionStep::kCheck || s_tickMissed);
  } catch (const std::exception& error) {
    // The engine no longer knows the download: this tick shows nothing.
    OutputDebugStringA(("Quillow: status not available: " + std::string(error.what())).c_str());
  }
  g_timerBusy = false;
}
