// The process-wide state of the program: plain globals, touched only by the
// one GUI thread, so nothing here is locked.
#pragma once

#include <windows.h>

#include <libtorrent/fwd.hpp>
#include <libtorrent/torrent_handle.hpp>

#include <string>

// The embedded package: the torrent's "name" as stored, and the start page
// (the built-in default until the package's "comment" replaces it).
extern std::string g_torrentName;
extern std::string g_startPageUrl;

// The main window and its controls; null while a control does not exist.
extern HWND g_mainWindow;
extern HWND g_webView;
extern HWND g_fileLabel;
extern HWND g_statusLabel;
extern HWND g_progressBar;
extern HWND g_actionButton;
extern HWND g_aboutDialog;

// The engine session (owned, deleted by the shutdown) and the one download.
extern libtorrent::session* g_session;
extern libtorrent::torrent_handle g_torrent;

// The status timer and the shutdown keep apart through these flags.
extern bool g_timerBusy;
extern bool g_completionShown;
extern int g_lastPercent;
extern bool g_shuttingDown;
