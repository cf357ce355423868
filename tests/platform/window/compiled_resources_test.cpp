// Windows made from the program's own compiled resources: the class menu, the
// About dialog and the icon.
#include "resource.h"
#include "window/icons.h"
#include "window/user_input.h"
#include "window_fixture.h"

namespace {

HWND CreateMainLikeWindow(int clientHeight) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = RecordingProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
  windowClass.lpszClassName = "WithMenu";
  windowClass.hIconSm = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_MAIN));
  RegisterClassExA(&windowClass);
  // The outer size is built up from the wanted client area: two side frames across, and two
  // frames, the caption and the menu bar down. With 3-pixel frames the width is 6 + 510 = 516, and
  // the client area comes out as 510 by clientHeight.
  const int width = 2 * GetSystemMetrics(SM_CXDLGFRAME) + 510;
  const int height = 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION) +
                     GetSystemMetrics(SM_CYMENU) + clientHeight;
  return CreateWindowExA(WS_EX_WINDOWEDGE, "WithMenu", "Quillow - demo",
                         WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, width, height, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  // TRUE leaves the initial focus to the dialog code, which is why the test below finds it on the
  // OK button.
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) DestroyWindow(dialog);
  return FALSE;
}

RECT RectOf(HWND window) { return platform::FindWindowData(window)->rect; }

}  // namespace

TEST_F(WindowTest, TheClassMenuBecomesTheMenuBarAndItsChoiceACommand) {
  HWND main = CreateMainLikeWindow(422);
  ASSERT_NE(main, nullptr);
  const platform::Menu& menu = platform::FindWindowData(main)->menu;
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].text, "File");
  EXPECT_EQ(menu[0].items.at(0).id, static_cast<UINT>(IDM_FILE_CLOSE));
  EXPECT_EQ(menu[1].items.at(0).text, "About");
  RECT client;
  GetClientRect(main, &client);
  EXPECT_EQ(client.right, 510);
  EXPECT_EQ(client.bottom, 422);
  // The second message recorded during creation carries the client size, with the width in the low
  // word and the height in the high word.
  EXPECT_EQ(g_received.at(1).lParam, MAKELPARAM(510, 422));  // WM_SIZE

  ShowWindow(main, SW_SHOWDEFAULT);
  platform::ChooseMenuItem(main, menu[1].items[0].id);
  // The command is recorded once the loop has dispatched it, so the test pumps before counting.
  PumpUntil([] { return !ReceivedOf(WM_COMMAND).empty(); });
  ASSERT_EQ(ReceivedOf(WM_COMMAND).size(), 1u);
  EXPECT_EQ(ReceivedOf(WM_COMMAND)[0].wParam, MAKEWPARAM(IDM_HELP_ABOUT, 0));
}

TEST_F(WindowTest, TheCompiledAboutDialogHasItsControlsAtTheirPixelRectangles) {
  HWND main = CreateMainLikeWindow(132);
  HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUT), main,
                                   AboutProc, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(platform::FindWindowData(dialog)->text, "About Quillow");
  HWND ok = GetDlgItem(dialog, IDOK);
  HWND text = GetDlgItem(dialog, IDC_ABOUT_TEXT);
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(text, nullptr);
  // These are the same pixel rectangles that the hand-built template in templates_test.cpp
  // produces, so the compiled resource and the byte layout there have to agree.
  EXPECT_EQ(RectOf(ok).left, 383);
  EXPECT_EQ(RectOf(ok).top, 268);
  EXPECT_EQ(RectOf(ok).right - RectOf(ok).left, 75);
  EXPECT_EQ(RectOf(ok).bottom - RectOf(ok).top, 23);
  EXPECT_EQ(RectOf(text).left, 11);
  EXPECT_EQ(RectOf(text).right - RectOf(text).left, 447);
  EXPECT_EQ(RectOf(text).bottom - RectOf(text).top, 247);
  // GetWindowLongA returns a signed LONG; the cast makes the comparison with the unsigned style
  // constant well defined.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(text, GWL_STYLE)), 0x50A10844u);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(ok, GWL_STYLE)), 0x50010001u);
  EXPECT_EQ(platform::FocusedWindow(), ok);
  EXPECT_TRUE(platform::FindWindowData(dialog)->style & WS_VISIBLE);

  // An id without a resource gives a null handle instead of an empty dialog.
  EXPECT_EQ(
      CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(999), main, AboutProc, 0),
      nullptr);
}

TEST_F(WindowTest, TheModuleIconIsAnIconFile) {
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_MAIN));
  const platform::Icon* data = platform::FindIcon(icon);
  ASSERT_NE(data, nullptr);
  // An icon file starts with a 6-byte header and a 16-byte directory entry per image. More than 6
  // + 16 = 22 bytes means that something follows the first entry.
  ASSERT_GT(data->iconFile.size(), 22u);
  // Byte 2 is the low byte of the little-endian type word.
  EXPECT_EQ(data->iconFile[2], 1);  // an icon, not a cursor
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(999)), nullptr);
}
