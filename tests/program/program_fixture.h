// A fixture for the program's window tests: a recording presenter, the
// program's state reset, and a message pump that stops before it can block.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app_state.h"
#include "main_window.h"
#include "present/test/test_presenter.h"
#include "window/window_manager.h"

class ProgramTest : public ::testing::Test {
 protected:
  static constexpr UINT kSentinel = WM_USER + 0x7F00;

  void SetUp() override {
    presenter = &platform::InstallTestPresenter();
    static const bool registered = RegisterMainWindowClass(GetModuleHandleA(nullptr));
    ASSERT_TRUE(registered);
    g_mainWindow = g_webView = g_fileLabel = g_statusLabel = g_progressBar = g_actionButton = nullptr;
    g_aboutDialog = nullptr;
    g_session = nullptr;
    g_timerBusy = g_completionShown = g_shuttingDown = false;
    g_lastPercent = 0;
    g_torrentName = "Tom & Jerry";
    g_startPageUrl = "http://127.0.0.1:8080/start.html";
  }

  void TearDown() override {
    for (HWND window : platform::TopLevelWindows())
      if (window != SentinelWindow()) DestroyWindow(window);
    PostQuitMessage(0);
    PumpUntilQuit();
  }

  static HWND CreateMain() {
    const std::string title = "Quillow - " + g_torrentName;
    return CreateMainWindow(GetModuleHandleA(nullptr), title.c_str());
  }

  // Dispatches the messages posted so far (a quit request stays pending).
  static void PumpPending() {
    PostMessageA(SentinelWindow(), kSentinel, 0, 0);
    MSG msg;
    for (int i = 0; i < 1000 && GetMessageA(&msg, nullptr, 0, 0) && msg.message != kSentinel; ++i) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  // Dispatches until the quit message, at most `limit` messages; false when
  // it did not come.
  static bool PumpUntilQuit(int limit = 2000) {
    MSG msg;
    for (int i = 0; i < limit; ++i) {
      if (!GetMessageA(&msg, nullptr, 0, 0)) return true;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    return false;
  }

  static const platform::Window& Data(HWND window) {
    static const platform::Window none;
    const platform::Window* data = platform::FindWindowData(window);
    return data ? *data : none;
  }

  static std::vector<HWND> Children(HWND window) { return Data(window).children; }

  // A window class of the test's own, with nothing but its procedure.
  static bool RegisterTestClass(LPCSTR name, WNDPROC proc) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = proc;
    windowClass.lpszClassName = name;
    return RegisterClassExA(&windowClass) != 0;
  }

  platform::TestPresenter* presenter = nullptr;

 private:
  // A window that only receives sentinels; made again when a close request
  // for every top-level window took it away.
  static HWND SentinelWindow() {
    static HWND window = nullptr;
    if (platform::FindWindowData(window)) return window;
    static const bool registered = RegisterTestClass("ProgramTestSentinel", DefWindowProcA);
    EXPECT_TRUE(registered);
    window = CreateWindowExA(0, "ProgramTestSentinel", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    return window;
  }
};
