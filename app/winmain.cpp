// The program's entry: one fixed startup order from the embedded package to
// the message loop.
#include "app_state.h"
#include "command_line.h"
#include "destination.h"
#include "download.h"
#include "main_window.h"
#include "package.h"
#include "session.h"
#include "status_timer.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

namespace {

// Another instance runs for this torrent: ask its window to the front. Its
// window may be out of reach (another user's, another terminal's), so this
// copy says why it ends.
void RaiseFirstInstance(const std::string& title) {
  OutputDebugStringA((title + " is already running; this copy ends").c_str());
  if (HWND other = FindWindowA(MAIN_WINDOW_CLASS, title.c_str())) {
    ShowWindow(other, SW_SHOWNORMAL);
    SetForegroundWindow(other);
  }
}

// The torrent's name as the one-instance check knows it. The mutex name and
// the window title are C strings: a NUL byte is written out instead of
// ending them, so that names differing after one stay different programs.
std::string InstanceName(const std::string& torrentName) {
  std::string name;
  for (char c : torrentName) name += c == '\0' ? std::string("\\x00") : std::string(1, c);
  return name;
}

int RunMessageLoop() {
  MSG message = {};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  if (AnswerCommandLine(commandLine)) return 0;  // --help or --version: nothing starts

  libtorrent::entry embeddedTorrent;
  TorrentFacts facts;
  if (!ReadEmbeddedPackage(embeddedTorrent, facts)) return 0;  // after the corrupt-package box
  const std::string title = "Quillow - " + InstanceName(g_torrentName);

  const std::string mutexName = "Global\\Quillow - " + InstanceName(g_torrentName);
  CreateMutexA(nullptr, TRUE, mutexName.c_str());  // held until the process ends
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    RaiseFirstInstance(title);
    return 0;
  }

  // Before the window exists: its web view starts at this address.
  LookupStartPage(embeddedTorrent, g_startPageUrl);
  CoInitialize(nullptr);
  InitCommonControls();

  if (!RegisterMainWindowClass(instance) || !CreateMainWindow(instance, title.c_str())) return 0;
  ShowWindow(g_mainWindow, showCommand);
  UpdateWindow(g_mainWindow);

  const std::string prompt = "Please choose the destination directory for " + g_torrentName + ":";
  char displayName[MAX_PATH] = {};
  BROWSEINFOA browseInfo = {};
  browseInfo.hwndOwner = g_mainWindow;
  browseInfo.pszDisplayName = displayName;
  browseInfo.lpszTitle = prompt.c_str();
  browseInfo.ulFlags = BIF_NEWDIALOGSTYLE;
  std::string destination;
  if (!ChooseDestination(&browseInfo, facts.RequiredSize(), embeddedTorrent, destination)) return 0;

  g_session = StartSession();
  if (!g_session) {
    MessageBoxA(g_mainWindow, "Could not start Torrent-Session.", "Session Problem!", MB_ICONERROR);
    return 0;
  }
  if (!AddDownload(*g_session, embeddedTorrent, destination, g_torrent)) {
    MessageBoxA(g_mainWindow, "Could not add Torrent.", "Torrent Problem!", MB_ICONERROR);
    return 0;
  }
  WarnIfProgressNotKept();
  StartStatusTimer();
  return RunMessageLoop();
}
