/*
 * Holds the one definition of each shared global, at its value before WinMain runs.
 */
#include "app_state.h"

#include "start_page.h"

#include <libtorrent/session.hpp>

std::string g_torrentName;
// Filled during static initialization; empty when the module's path cannot be had whole.
std::string g_startPageUrl = BuiltInStartPage();

HWND g_mainWindow = nullptr;
HWND g_webView = nullptr;
HWND g_fileLabel = nullptr;
HWND g_statusLabel = nullptr;
HWND g_progressBar = nullptr;
HWND g_actionButton = nullptr;
HWND g_aboutDialog = nullptr;

libtorrent::session* g_session = nullptr;
libtorrent::torrent_handle g_torrent;

bool g_timerBusy = false;
bool g_completionShown = false;
int g_lastPercent = 0;
bool g_shuttingDown = false;
