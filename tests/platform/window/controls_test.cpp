// The built-in controls and fonts.
#include "window/user_input.h"
#include "window_fixture.h"

TEST_F(WindowTest, AClickedButtonTellsItsParentWithItsHandle) {
  HWND window = CreateTopLevel("main", WS_SYSMENU | WS_VISIBLE);
  HWND button = CreateChild(window, "button", "Cancel", WS_VISIBLE | BS_PUSHBUTTON | BS_VCENTER);
  HWND frame = CreateChild(window, "button", "", WS_VISIBLE | BS_GROUPBOX);
  // The group box is pressed first. If it sent a command, that one would arrive ahead of the
  // button's and the handle check below would fail.
  platform::PressButton(frame);
  platform::PressButton(button);
  PumpUntil([] { return !ReceivedOf(WM_COMMAND).empty(); });

  const std::vector<Received> commands = ReceivedOf(WM_COMMAND, window);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(HIWORD(commands[0].wParam), BN_CLICKED);
  // The button has no id of its own, so the low word is 0 and the handle in lParam is what
  // identifies it.
  EXPECT_EQ(LOWORD(commands[0].wParam), 0);
  EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(button));
}

TEST_F(WindowTest, ProgressBarKeepsRangeAndClampedPosition) {
  HWND window = CreateTopLevel("main");
  HWND bar = CreateChild(window, PROGRESS_CLASSA, nullptr, WS_VISIBLE);
  const platform::Window* data = platform::FindWindowData(bar);
  // PBM_SETRANGE returns the previous range, so this also shows that a new bar starts with 0 to
  // 100.
  EXPECT_EQ(SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100)), MAKELONG(0, 100));
  EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 45, 0), 0);
  // The return value is the old position, 45, while the new one is cut from 150 to the upper limit
  // of 100.
  EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 150, 0), 45);
  EXPECT_EQ(data->position, 100);
  // A narrower range pulls the position in with it: 100 becomes 50.
  SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(10, 50));
  EXPECT_EQ(data->position, 50);
  EXPECT_EQ(data->rangeMin, 10);
}

TEST_F(WindowTest, TextControlsKeepTheirFont) {
  HWND window = CreateTopLevel("main");
  LOGFONTA description{};
  description.lfHeight = -12;
  description.lfWeight = FW_SEMIBOLD;
  description.lfPitchAndFamily = VARIABLE_PITCH;
  // copy writes no terminator. The zeroed structure supplies it, as long as the last byte is left
  // alone.
  std::string("Tahoma").copy(description.lfFaceName, LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectA(&description);
  ASSERT_NE(font, nullptr);
  for (const char* className : {"static", "button", "edit"}) {
    HWND control = CreateChild(window, className, "text", WS_VISIBLE);
    EXPECT_EQ(SendMessageA(control, WM_GETFONT, 0, 0), 0) << className;
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    EXPECT_EQ(SendMessageA(control, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font))
        << className;
  }
  EXPECT_TRUE(DeleteObject(font));
  // The first call used up the handle, so a second delete has to fail.
  EXPECT_FALSE(DeleteObject(font));
}
