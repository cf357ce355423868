// Web views in a parent window that records their notifications, each
// embedding the scripted browser control.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_fixture.h"
#include "scripted_browser.h"
#include "webform.h"

class WebformTest : public ProgramTest {
 protected:
  static constexpr WORD kId = 77;

  struct Notification {
    WORD id;
    WORD code;
    HWND from;
    bool operator==(const Notification&) const = default;
  };

  void SetUp() override {
    ProgramTest::SetUp();
    script = &scripted::Reset();
    Received().clear();
    static const bool registered = RegisterTestClass("WebformTestParent", ParentProc);
    ASSERT_TRUE(registered);
    parent =
        CreateWindowExA(0, "WebformTestParent", "", 0, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }

  HWND CreateWebView(LPCSTR text, DWORD style = 0) const {
    return CreateWindowExA(0, WEBFORM_CLASS, text, WS_CHILD | style, 0, 0, 300, 200, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kId)), GetModuleHandleA(nullptr),
                           nullptr);
  }

  // The notifications received so far, after the posted ones are dispatched.
  static std::vector<Notification> Notifications() {
    PumpPending();
    return Received();
  }

  // Notifications received without dispatching anything: what was sent.
  static std::vector<Notification>& Received() {
    static std::vector<Notification> s_received;
    return s_received;
  }

  static scripted::Browser* Browser() { return scripted::LastBrowser(); }

  HWND parent = nullptr;
  scripted::Script* script = nullptr;

 private:
  static LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND)
      Received().push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
    return DefWindowProcA(window, message, wParam, lParam);
  }
};
