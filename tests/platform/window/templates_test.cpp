// Menu, dialog and icon templates, and the windows made from them.
#include "template_bytes.h"
#include "window/dialog_template.h"
#include "window/dialogs.h"
#include "window/fonts.h"
#include "window/icons.h"
#include "window/menus.h"
#include "window/user_input.h"
#include "window_fixture.h"

namespace {

// MENU: POPUP "File" { MENUITEM "Close", 40005 } POPUP "Help" { MENUITEM "About", 40004 }
std::string ProgramMenu() {
  // After two header words, a popup consists of its flags and text, while an item has an id
  // between the two. MF_END marks the last entry of its level, so it is set on "Help" as well as
  // on the single item of each popup.
  return TemplateBytes()
      .Word(0).Word(0)
      .Word(MF_POPUP).String("File")
      .Word(MF_END).Word(40005).String("Close")
      .Word(MF_POPUP | MF_END).String("Help")
      .Word(MF_END).Word(40004).String("About")
      .Bytes();
}

void Control(TemplateBytes& bytes, DWORD style, short x, short y, short cx, short cy, DWORD id,
             WORD classAtom, const std::string& title) {
  // Items start on a 4-byte boundary, and the text before them can end off it. The two zero values
  // are the help id and the extended style, which come before the style in the extended format.
  bytes.Align().Dword(0).Dword(0).Dword(style);
  bytes.Word(x).Word(y).Word(cx).Word(cy).Dword(id);
  // 0xFFFF says that the class is given as a number and not as a name. The final zero is the
  // length of the creation data, here none.
  bytes.Word(0xFFFF).Word(classAtom).String(title).Word(0);
}

// The About dialog: 312 x 186 units, 8-point font, centred, OK and a text.
std::string AboutDialog(DWORD style = 0x90CA08C8) {
  TemplateBytes bytes;
  // Version 1 followed by 0xFFFF marks the extended dialog format. Help id, extended style and
  // style come next, then the number of items, which has to match the Control calls below.
  bytes.Word(1).Word(0xFFFF).Dword(0).Dword(0).Dword(style).Word(2);
  bytes.Word(0).Word(0).Word(312).Word(186);
  // Two zero words mean no menu and the default dialog class; the title follows.
  bytes.Word(0).Word(0).String("About Quillow");
  // The font block holds point size, weight, italic flag, character set and face name.
  bytes.Word(8).Word(FW_NORMAL).Byte(0).Byte(DEFAULT_CHARSET).String("MS Shell Dlg");
  Control(bytes, 0x50010001, 255, 165, 50, 14, IDOK, 0x80, "OK");
  Control(bytes, 0x50A10844, 7, 7, 298, 152, 1003, 0x81, "");
  return bytes.Bytes();
}

RECT RectOf(HWND window) { return platform::FindWindowData(window)->rect; }

::testing::AssertionResult SameRect(const RECT& actual, const RECT& expected) {
  // RECT has no comparison operator, so the edges are compared one by one. A failure prints the
  // actual rectangle.
  if (actual.left == expected.left && actual.top == expected.top &&
      actual.right == expected.right && actual.bottom == expected.bottom)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << actual.left << "," << actual.top << ")-(" << actual.right << ","
         << actual.bottom << ")";
}

}  // namespace

TEST(MenuTemplate, ReadsPopupsAndItems) {
  const std::optional<platform::Menu> menu = platform::ParseMenuTemplate(ProgramMenu());
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->size(), 2u);
  EXPECT_EQ((*menu)[0].text, "File");
  EXPECT_TRUE((*menu)[0].popup);
  ASSERT_EQ((*menu)[0].items.size(), 1u);
  EXPECT_EQ((*menu)[0].items[0].text, "Close");
  EXPECT_EQ((*menu)[0].items[0].id, 40005u);
  EXPECT_EQ((*menu)[1].items[0].id, 40004u);
}

TEST(MenuTemplate, DamagedTemplatesAreRefused) {
  const std::string whole = ProgramMenu();
  // The cuts leave nothing, part of the 4-byte header, a text broken off inside "File", and a last
  // text without its terminator. 12 bytes are the header, the popup's flags and three of its
  // letters: 4 + 2 + 6.
  for (size_t length : {size_t{0}, size_t{3}, size_t{12}, whole.size() - 2})
    EXPECT_FALSE(platform::ParseMenuTemplate(whole.substr(0, length))) << length;
  // A complete header with a version other than 0 is refused too.
  EXPECT_FALSE(platform::ParseMenuTemplate(TemplateBytes().Word(1).Word(0).Bytes()));
}

TEST(DialogTemplate, ReadsTheHeaderFontAndItems) {
  const std::optional<platform::DialogTemplate> dialog =
      platform::ParseDialogTemplate(AboutDialog());
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->title, "About Quillow");
  EXPECT_EQ(dialog->pointSize, 8);
  EXPECT_EQ(dialog->face, "MS Shell Dlg");
  ASSERT_EQ(dialog->items.size(), 2u);
  EXPECT_EQ(dialog->items[1].id, 1003u);
  EXPECT_EQ(dialog->items[1].windowClass.ordinal, 0x81);
  EXPECT_EQ(dialog->items[0].title.name, "OK");
  const std::string whole = AboutDialog();
  // The template ends with the empty title's terminator and the creation data length, two bytes
  // each. Dropping three bytes removes the length and half of the terminator.
  EXPECT_FALSE(platform::ParseDialogTemplate(whole.substr(0, whole.size() - 3)));
}

TEST(IconGroup, BecomesAnIconFileWithItsImages) {
  // A group entry ends with the id of its image, 7 here, where an icon file has the offset of the
  // image data instead.
  const std::string group = TemplateBytes()
                                .Word(0).Word(1).Word(1)
                                .Byte(32).Byte(32).Byte(0).Byte(0).Word(1).Word(8).Dword(4).Word(7)
                                .Bytes();
  // The callback looks up the bytes of an image by its id. Finding nothing for an id makes the
  // whole build fail, as the last check shows.
  auto file = platform::BuildIconFile(group, [](WORD id) -> std::optional<std::string_view> {
    if (id == 7) return std::string_view("DATA");
    return std::nullopt;
  });
  ASSERT_TRUE(file);
  // The 2-byte id gives way to a 4-byte offset, which makes the entry 16 bytes long. With the
  // 6-byte header the image data starts at 22.
  const std::string expected = TemplateBytes()
                                   .Word(0).Word(1).Word(1)
                                   .Byte(32).Byte(32).Byte(0).Byte(0).Word(1).Word(8).Dword(4)
                                   .Dword(22)
                                   .Bytes() + "DATA";
  EXPECT_EQ(std::string(file->begin(), file->end()), expected);
  EXPECT_FALSE(platform::BuildIconFile(group, [](WORD) { return std::nullopt; }));
}

namespace {

// What the dialog procedure saw, and what it is to answer. Tests reset it before creating a
// dialog, as it is shared between them.
struct DialogLog {
  std::vector<UINT> messages;
  LPARAM initParam = 0;
  // The answer to WM_INITDIALOG: TRUE leaves the focus to the dialog code, FALSE tells it to keep
  // its hands off.
  INT_PTR initResult = TRUE;
};
DialogLog g_dialog;

INT_PTR CALLBACK RecordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  g_dialog.messages.push_back(message);
  if (message == WM_INITDIALOG) {
    g_dialog.initParam = lParam;
    return g_dialog.initResult;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
    DestroyWindow(dialog);
    return FALSE;
  }
  return FALSE;
}

}  // namespace

// 8-point dialog font: a dialog unit is 6/4 pixels across and 13/8 down.
TEST_F(WindowTest, ADialogFromATemplateHasItsControlsAtTheirPixelRectangles) {
  // A fixed work area makes the centred position below predictable.
  presenter->workArea = RECT{0, 0, 1024, 738};
  HWND main = CreateTopLevel("main", WS_SYSMENU | WS_VISIBLE);
  g_dialog = {};
  HWND dialog = platform::CreateDialogFromTemplate(AboutDialog(), nullptr, main,
                                                   RecordingDialogProc, 77);
  ASSERT_NE(dialog, nullptr);

  RECT client;
  GetClientRect(dialog, &client);
  // 312 x 6/4 = 468 across, and 186 x 13/8 = 302.25, rounded to 302, down.
  EXPECT_TRUE(SameRect(client, RECT{0, 0, 468, 302}));
  // Frame 3 + caption 19 + client 302 + frame 3 high, centred in the work area.
  EXPECT_TRUE(SameRect(RectOf(dialog), RECT{275, 205, 275 + 474, 205 + 327}));
  HWND ok = GetDlgItem(dialog, IDOK);
  HWND text = GetDlgItem(dialog, 1003);
  // 255 x 6/4 = 382.5 rounds up to 383, 165 x 13/8 = 268.125 gives 268, and the height of 14 x
  // 13/8 = 22.75 gives 23.
  EXPECT_TRUE(SameRect(RectOf(ok), RECT{383, 268, 383 + 75, 268 + 23}));
  // Both offsets are 7 units and both end at 11 pixels, from 10.5 across and 11.375 down.
  EXPECT_TRUE(SameRect(RectOf(text), RECT{11, 11, 11 + 447, 11 + 247}));

  EXPECT_EQ(GetParent(dialog), main);
  EXPECT_EQ(g_dialog.initParam, 77);
  EXPECT_EQ(platform::FocusedWindow(), ok);
  EXPECT_TRUE(platform::FindWindowData(dialog)->style & WS_VISIBLE);
  const LOGFONTA* font = platform::FindFont(
      reinterpret_cast<HFONT>(SendMessageA(text, WM_GETFONT, 0, 0)));
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->lfFaceName, "MS Shell Dlg");
  // 8 points at 96 dots per inch are 8 x 96 / 72 = 10.67 pixels, rounded to 11. The minus sign
  // means character height and not cell height.
  EXPECT_EQ(font->lfHeight, -11);

  platform::PressButton(ok);
  // The press takes effect when the loop dispatches the command, whereupon the procedure destroys
  // the dialog.
  PumpUntil([&] { return platform::FindWindowData(dialog) == nullptr; });
  EXPECT_EQ(platform::FindWindowData(dialog), nullptr);
}

TEST_F(WindowTest, ADialogProcedureDecidesFocusAndDefaultProcessing) {
  HWND main = CreateTopLevel("main", WS_SYSMENU | WS_VISIBLE);
  g_dialog = {};
  g_dialog.initResult = FALSE;
  // Without WS_VISIBLE in the template the dialog has to stay hidden after creation.
  HWND dialog = platform::CreateDialogFromTemplate(AboutDialog(0x90CA08C8 & ~WS_VISIBLE), nullptr,
                                                   main, RecordingDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  // The FALSE answer to WM_INITDIALOG means that no control was given the focus.
  EXPECT_EQ(platform::FocusedWindow(), nullptr);
  EXPECT_FALSE(platform::FindWindowData(dialog)->style & WS_VISIBLE);
  // FALSE from the procedure leaves WM_CLOSE to the default: destroyed.
  SendMessageA(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(platform::FindWindowData(dialog), nullptr);
  EXPECT_EQ(g_dialog.messages.front(), static_cast<UINT>(WM_INITDIALOG));
}

TEST_F(WindowTest, ClosingTheOwnerDestroysItsDialog) {
  HWND main = CreateTopLevel("main", WS_SYSMENU | WS_VISIBLE);
  g_dialog = {};
  HWND dialog = platform::CreateDialogFromTemplate(AboutDialog(), nullptr, main,
                                                   RecordingDialogProc, 0);
  // Default processing of WM_CLOSE destroys the main window, and the dialog it owns goes with it.
  // The dialog still gets its WM_DESTROY, as the last message in the log.
  SendMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(platform::FindWindowData(dialog), nullptr);
  EXPECT_EQ(g_dialog.messages.back(), static_cast<UINT>(WM_DESTROY));
}

TEST_F(WindowTest, AChosenMenuItemIsACommandWithItsId) {
  HWND main = CreateTopLevel("main", WS_SYSMENU | WS_VISIBLE);
  platform::ChooseMenuItem(main, 40004);
  PumpUntil([] { return !ReceivedOf(WM_COMMAND).empty(); });
  ASSERT_EQ(ReceivedOf(WM_COMMAND).size(), 1u);
  EXPECT_EQ(ReceivedOf(WM_COMMAND)[0].wParam, MAKEWPARAM(40004, 0));
  // A zero lParam and a zero high word tell a menu command from a control's notification.
  EXPECT_EQ(ReceivedOf(WM_COMMAND)[0].lParam, 0);
}
