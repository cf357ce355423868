// A small Win32 program driven through the test presenter: a window with
// labels, a progress bar and a button, a timer, and the close paths.
#include "present/window_text.h"
#include "window/user_input.h"
#include "window_fixture.h"

namespace {

// State shared by the window procedures and the tests. It is global because a window procedure is
// a plain function and cannot capture anything.
struct Program {
  HWND main = nullptr;
  HWND status = nullptr;
  HWND bar = nullptr;
  HWND button = nullptr;
  // Window names in the order in which their WM_DESTROY arrived.
  std::vector<std::string> destroyed;
  int ticks = 0;
};
Program g_program;

LRESULT CALLBACK ProgramProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // The button is made with id 0, so the sender is recognised by its handle in lParam.
      if (reinterpret_cast<HWND>(lParam) == g_program.button && HIWORD(wParam) == BN_CLICKED)
        SendMessageA(window, WM_CLOSE, 0, 0);
      break;
    case WM_TIMER:
      ++g_program.ticks;
      SetWindowTextA(g_program.status, ("Downloading " + std::to_string(g_program.ticks)).c_str());
      // Each tick moves the bar by ten, so five ticks put it at 50 of 100.
      SendMessageA(g_program.bar, PBM_SETPOS, g_program.ticks * 10, 0);
      return 0;
    case WM_DESTROY:
      g_program.destroyed.push_back("main");
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Children report their own WM_DESTROY.
LRESULT CALLBACK ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The window's data still exists while WM_DESTROY is being handled, so its text can be read
  // here.
  if (message == WM_DESTROY) g_program.destroyed.push_back(platform::FindWindowData(window)->text);
  return DefWindowProcA(window, message, wParam, lParam);
}

class ProgramTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The reset has to come before the windows are made, or handles, ticks and names from the
    // previous test would carry over.
    g_program = {};
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ProgramProc;
    windowClass.lpszClassName = "Program";
    RegisterClassExA(&windowClass);
    // The same structure is filled in again for the second class; the first registration has
    // already taken its values.
    windowClass.lpfnWndProc = ChildProc;
    windowClass.lpszClassName = "ProgramChild";
    RegisterClassExA(&windowClass);

    g_program.main =
        CreateWindowExA(WS_EX_WINDOWEDGE, "Program", "Program - demo", WS_SYSMENU | WS_MINIMIZEBOX,
                        0, 0, 516, 176, nullptr, nullptr, nullptr, nullptr);
    HWND main = g_program.main;
    // Of the children this is the one that uses ChildProc, so it is the one whose destruction is
    // logged.
    CreateChild(main, "ProgramChild", "panel", WS_VISIBLE, 0, {1, 2, 510, 102});
    CreateChild(main, "static", "File:", WS_VISIBLE | SS_NOPREFIX | SS_SIMPLE, 0, {10, 22, 60, 37});
    CreateChild(main, "static", "a&b.iso", WS_VISIBLE | SS_NOPREFIX | SS_SIMPLE, 0,
                {60, 22, 500, 37});
    CreateChild(main, "static", "Status:", WS_VISIBLE | SS_NOPREFIX | SS_SIMPLE, 0,
                {10, 47, 60, 62});
    g_program.status = CreateChild(main, "static", "Initializing",
                                   WS_VISIBLE | SS_NOPREFIX | SS_SIMPLE, 0, {60, 47, 500, 62});
    g_program.bar = CreateChild(main, PROGRESS_CLASSA, nullptr, WS_VISIBLE, 0, {10, 75, 501, 92});
    SendMessageA(g_program.bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    g_program.button =
        CreateChild(main, "button", "Cancel", WS_VISIBLE | BS_PUSHBUTTON, 0, {420, 106, 509, 131});
    ShowWindow(main, SW_SHOWDEFAULT);
    UpdateWindow(main);
  }

  // The message loop of the program; its exit code.
  static WPARAM RunLoop() {
    MSG msg{};
    // The limit of 500 messages makes a program that never quits fail the check below instead of
    // looping for ever, provided that messages keep arriving.
    for (int i = 0; i < 500 && GetMessageA(&msg, nullptr, 0, 0) > 0; ++i) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    return msg.wParam;
  }
};

}  // namespace

TEST_F(ProgramTest, TheWindowIsDrawnInItsCompactTextForm) {
  // Labels that share a row are joined into one line, so "File:" and "a&b.iso", both at top 22,
  // read as one. SS_NOPREFIX keeps the ampersand as plain text. The panel does not appear in the
  // frame.
  EXPECT_EQ(presenter->LastFrame(g_program.main),
            (std::vector<std::string>{"Program - demo", "File: a&b.iso", "Status: Initializing",
                                      "[..............................] 0%", "[ Cancel ]"}));
  RECT client;
  GetClientRect(g_program.main, &client);
  EXPECT_EQ(client.right, 510);
  // Two 3-pixel frames and the 19-pixel caption come off the outer height, leaving 151.
  EXPECT_EQ(client.bottom, 176 - 6 - 19);
}

TEST_F(ProgramTest, TheButtonClosesTheWindowAndEndsTheLoop) {
  SetTimer(g_program.main, 1, 10, nullptr);
  platform::PressButton(g_program.button);
  EXPECT_EQ(RunLoop(), 0u);
  // The parent gets WM_DESTROY before its children do.
  EXPECT_EQ(g_program.destroyed, (std::vector<std::string>{"main", "panel"}));
  EXPECT_EQ(platform::FindWindowData(g_program.main), nullptr);
}

TEST_F(ProgramTest, TheCloseBoxTakesTheSamePathAfterTimerTicksWereDrawn) {
  SetTimer(g_program.main, 1, 10, nullptr);
  // At least five ticks bring the bar to half, enough for a run of filled cells to be drawn.
  PumpUntil([] { return g_program.ticks >= 5; });
  platform::PressCloseBox(g_program.main);
  EXPECT_EQ(RunLoop(), 0u);
  EXPECT_EQ(g_program.destroyed, (std::vector<std::string>{"main", "panel"}));
  // Each wait drew the state the ticks had left.
  bool sawProgress = false;
  for (const auto& frame : presenter->Frames())
    sawProgress = sawProgress ||
                  (frame.lines.size() > 3 && frame.lines[2].rfind("Status: Downloading", 0) == 0 &&
                   frame.lines[3].find("####") != std::string::npos);
  EXPECT_TRUE(sawProgress);
}
