// A fixture for tests of the window system: a recording presenter, a window
// class whose procedure records every message, and a clean queue afterwards.
#pragma once

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "present/test/test_presenter.h"
#include "window/window_manager.h"

struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

inline std::vector<Received> g_received;
// Answers a message in place of DefWindowProcA when it returns a value.
inline std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> g_handler;

inline LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_received.push_back({window, message, wParam, lParam});
  if (g_handler)
    if (std::optional<LRESULT> result = g_handler(window, message, wParam, lParam)) return *result;
  return DefWindowProcA(window, message, wParam, lParam);
}

inline constexpr const char* kTestClass = "TestWindow";

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    presenter = &platform::InstallTestPresenter();
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = kTestClass;
    RegisterClassExA(&windowClass);  // already there after the first test of a run
    g_received.clear();
    g_handler = nullptr;
  }

  void TearDown() override {
    g_handler = nullptr;
    for (HWND window : platform::TopLevelWindows()) DestroyWindow(window);
    PostQuitMessage(0);
    MSG msg;
    for (int i = 0; i < 1000 && GetMessageA(&msg, nullptr, 0, 0); ++i) {
    }
  }

  static HWND CreateTopLevel(const char* title, DWORD style = WS_SYSMENU | WS_MINIMIZEBOX,
                             HWND owner = nullptr) {
    return CreateWindowExA(0, kTestClass, title, style, 10, 20, 300, 200, owner, nullptr, nullptr,
                           nullptr);
  }

  static HWND CreateChild(HWND parent, const char* className, const char* text, DWORD style,
                          int id = 0, RECT rect = {0, 0, 50, 20}) {
    return CreateWindowExA(0, className, text, WS_CHILD | style, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }

  // The messages of one kind that reached a window, in order.
  static std::vector<Received> ReceivedOf(UINT message, HWND window = nullptr) {
    std::vector<Received> found;
    for (const Received& received : g_received)
      if (received.message == message && (window == nullptr || received.window == window))
        found.push_back(received);
    return found;
  }

  // Dispatches messages until `done`, at most `limit` of them.
  static void PumpUntil(const std::function<bool()>& done, int limit = 200) {
    MSG msg;
    for (int i = 0; i < limit && !done() && GetMessageA(&msg, nullptr, 0, 0); ++i) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  platform::TestPresenter* presenter = nullptr;
};
