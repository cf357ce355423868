#include "shutdown.h"

#include "app_state.h"
#include "download.h"

#include <libtorrent/session.hpp>

namespace {

bool s_shutdownDeferred = false;

void StopEngineAndQuit() {
  if (g_session) {
    SaveResumeData(g_torrent);
    delete g_session;
  }
  PostQuitMessage(0);
}

}  // namespace

void ShutdownApplication() {
  g_shuttingDown = true;
  // Ticks run on this thread only, so a busy tick is one suspended beneath us
  // in its completion box, which dispatched the window's destruction. Waiting
  // for it would never end; the session is left to it until it has returned.
  if (g_timerBusy) {
    s_shutdownDeferred = true;
    return;
  }
  StopEngineAndQuit();
}

void FinishDeferredShutdown() {
  if (!s_shutdownDeferred || g_timerBusy) return;
  s_shutdownDeferred = false;
  StopEngineAndQuit();
}
