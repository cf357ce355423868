// The main window in the layout the browser probe chose for this process:
// geometry, controls, fonts, commands, the web view's notifications and the
// About dialog. The same tests run once without and once with a browser
// library in the system directory.
#include "about_dialog.h"
#include "browser_probe.h"
#include "page_address.h"
#include "page_colour.h"
#include "program_fixture.h"
#include "resource.h"
#include "scripted_browser.h"
#include "webform.h"

#include <commctrl.h>

#include <strings.h>

#include <fstream>
#include <sstream>

#include "window/fonts.h"
#include "window/user_input.h"

namespace {

// None is for a control that never gets a font; FontOf and Expected both spell it "none".
enum class Font { None, Normal, Semibold };

// One expected child window, with its rectangle relative to the main window's client area. yFull
// applies when the web view is there and yCompact when it is not. Apart from the first row, the
// two differ by 290, the height of the web view: 312 against 22 for "File:".
struct ControlRow {
  const char* className;
  const char* text;  // null: no text
  DWORD style;
  int x, yFull, yCompact, width, height;
  Font font;
};

// The controls below the web view, in creation order.
const ControlRow kControls[] = {
    {"button", "", 0x50000007, -5, -8, -8, 525, 10, Font::None},
    {"button", "", 0x50000007, 1, 292, 2, 509, 100, Font::None},
    {"static", "File:", 0x5000008B, 10, 312, 22, 50, 15, Font::Semibold},
    {"static", "Status:", 0x5000008B, 10, 337, 47, 50, 15, Font::Semibold},
    {"static", "Tom & Jerry", 0x5000008B, 60, 312, 22, 440, 15, Font::Normal},
    {"static", "Initializing", 0x5000008B, 60, 337, 47, 440, 15, Font::Normal},
    {"msctls_progress32", nullptr, 0x50000000, 10, 365, 75, 491, 17, Font::None},
    {"button", "Cancel", 0x50000C00, 420, 396, 106, 89, 25, Font::Normal},
};

// Asks the probe itself, so the expectations follow whichever layout this process got; the answer
// does not change while the process runs.
bool Full() { return BrowserAvailable(); }

class MainWindowTest : public ProgramTest {
 protected:
  // The script must be fresh before the main window exists, because the browser is created and
  // given its start page inside CreateMain. A test that wants other behaviour changes the script
  // or g_startPageUrl before that call.
  void SetUp() override {
    ProgramTest::SetUp();
    script = &scripted::Reset();
  }

  scripted::Script* script = nullptr;

  // Writes a control's font as "face height weight charset pitch", so that a mismatch prints every
  // part at once.
  static std::string FontOf(HWND window) {
    const LOGFONTA* font = platform::FindFont(Data(window).font);
    if (!font) return "none";
    std::ostringstream text;
    // Charset and pitch are byte-sized, and without the casts they would be printed as characters.
    text << font->lfFaceName << ' ' << font->lfHeight << ' ' << font->lfWeight << ' '
         << int(font->lfCharSet) << ' ' << int(font->lfPitchAndFamily);
    return text.str();
  }

  static std::string Expected(enum Font font) {
    if (font == Font::None) return "none";
    return font == Font::Semibold ? "Tahoma -12 600 0 2" : "Tahoma -12 400 0 2";
  }

  // Searches by title instead of trusting g_aboutDialog, so a second dialog that the global does
  // not know about is found too.
  static std::vector<HWND> AboutDialogs() {
    std::vector<HWND> found;
    for (HWND window : platform::TopLevelWindows())
      if (Data(window).text == "About Quillow") found.push_back(window);
    return found;
  }
};

TEST_F(MainWindowTest, ControlsSitWhereTheLayoutPutsThem) {
  ASSERT_TRUE(CreateMain());
  std::vector<HWND> children = Children(g_mainWindow);
  if (Full()) {
    ASSERT_FALSE(children.empty());
    // The web view is created before the other controls and is therefore the first child.
    const platform::Window& webView = Data(children.front());
    EXPECT_EQ(webView.handle, g_webView);
    EXPECT_EQ(webView.className, WEBFORM_CLASS);
    EXPECT_EQ(webView.text, g_startPageUrl);
    EXPECT_EQ(webView.style, DWORD(WS_CHILD | WS_CLIPSIBLINGS));  // hidden until a page completes
    EXPECT_EQ(webView.id, IDC_WEBVIEW);
    EXPECT_EQ(webView.rect.left, 0);
    EXPECT_EQ(webView.rect.top, 2);
    EXPECT_EQ(webView.rect.right, 510);
    EXPECT_EQ(webView.rect.bottom, 292);
    // With the web view taken out, children[i] lines up with kControls[i] in both layouts.
    children.erase(children.begin());
  } else {
    EXPECT_EQ(g_webView, nullptr);
  }

  // Has to stop the test on a mismatch, since the loop and the fixed indices 4 to 7 below rely on
  // this count.
  ASSERT_EQ(children.size(), std::size(kControls));
  for (size_t i = 0; i < children.size(); ++i) {
    // Numbers count the web view as control 1, so row 0 of the table is reported as control 2, in
    // the compact layout as well.
    SCOPED_TRACE("control " + std::to_string(i + 2));
    const ControlRow& row = kControls[i];
    const platform::Window& control = Data(children[i]);
    const int y = Full() ? row.yFull : row.yCompact;
    // Window class names do not depend on case, so "Button" and "button" are the same class.
    EXPECT_EQ(strcasecmp(control.className.c_str(), row.className), 0) << control.className;
    if (row.text) {
      EXPECT_EQ(control.text, row.text);
    }
    EXPECT_EQ(control.style, row.style);
    EXPECT_EQ(control.exStyle, 0u);
    EXPECT_EQ(control.id, 0);
    EXPECT_EQ(control.rect.left, row.x);
    EXPECT_EQ(control.rect.top, y);
    EXPECT_EQ(control.rect.right - control.rect.left, row.width);
    EXPECT_EQ(control.rect.bottom - control.rect.top, row.height);
    EXPECT_EQ(FontOf(children[i]), Expected(row.font));
  }
  // The program reaches these four through globals; the indices are their rows in kControls, such
  // as 4 for the torrent's name.
  EXPECT_EQ(g_fileLabel, children[4]);
  EXPECT_EQ(g_statusLabel, children[5]);
  EXPECT_EQ(g_progressBar, children[6]);
  EXPECT_EQ(g_actionButton, children[7]);
  EXPECT_EQ(Data(g_progressBar).rangeMin, 0);
  EXPECT_EQ(Data(g_progressBar).rangeMax, 100);
  EXPECT_EQ(Data(g_progressBar).position, 0);
  // Every font is an object of its own.
  EXPECT_NE(Data(children[2]).font, Data(children[3]).font);
  EXPECT_NE(Data(children[4]).font, Data(children[5]).font);
}

// Position is half of what the work area's size leaves over, without adding the work area's
// origin. With a bar 60 wide on the left, x is (964 - 510) / 2 = 227, where true centring in that
// area would give 287.
TEST_F(MainWindowTest, WindowIsCentredByTheWorkAreaSizeNotShiftedByItsOrigin) {
  // 290 more in the full layout, the height of the web view.
  const int clientHeight = Full() ? 422 : 132;
  struct Case {
    const char* name;
    RECT workArea;
    int x, y;
  };
  // 257 is (1024 - 510) / 2. For y, half the client height is taken from half the work area's
  // height: 384 - 211 = 173 in the full layout and 384 - 66 = 318 in the compact one. Bars at the
  // top and at the bottom give the same y, as both leave a height of 728.
  const Case cases[] = {
      {"whole screen", {0, 0, 1024, 768}, 257, 384 - clientHeight / 2},
      {"bar along the top", {0, 40, 1024, 768}, 257, 364 - clientHeight / 2},
      {"bar along the left", {60, 0, 1024, 768}, 227, 384 - clientHeight / 2},
      {"bar along the bottom", {0, 0, 1024, 728}, 257, 364 - clientHeight / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the window is created, because the position is worked out during creation.
    presenter->workArea = c.workArea;
    ASSERT_TRUE(CreateMain());
    const platform::Window& window = Data(g_mainWindow);
    EXPECT_EQ(window.className, "Quillow");
    EXPECT_EQ(window.text, "Quillow - Tom & Jerry");
    // Only these two bits are compared; other style bits may be set without failing the test.
    EXPECT_EQ(window.style & (WS_SYSMENU | WS_MINIMIZEBOX), DWORD(WS_SYSMENU | WS_MINIMIZEBOX));
    EXPECT_EQ(window.exStyle, DWORD(WS_EX_WINDOWEDGE));
    EXPECT_EQ(window.rect.left, c.x);
    EXPECT_EQ(window.rect.top, c.y);
    RECT client{};
    GetClientRect(g_mainWindow, &client);
    EXPECT_EQ(client.right - client.left, 510);
    EXPECT_EQ(client.bottom - client.top, clientHeight);
    EXPECT_EQ(window.menu.size(), 2u);  // "File" and "Help" from the class's menu
    DestroyWindow(g_mainWindow);
  }
}

// Static controls normally take "&" as the mark of an underlined access key and drop it from the
// text, so the drawn frame is searched and not just the stored window text.
TEST_F(MainWindowTest, AmpersandInTheNameIsShownAsItStands) {
  ASSERT_TRUE(CreateMain());
  ShowWindow(g_mainWindow, SW_SHOWNORMAL);
  // Paints at once, so there is a frame to read without pumping messages.
  UpdateWindow(g_mainWindow);
  bool shown = false;
  for (const std::string& line : presenter->LastFrame(g_mainWindow))
    shown = shown || line.find("Tom & Jerry") != std::string::npos;
  EXPECT_TRUE(shown);
}

// Read in binary, so that line ends are compared exactly as they are stored. A file that cannot be
// opened gives an empty string.
std::string AboutText() {
  std::ifstream file(ABOUT_TEXT_FILE, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(MainWindowTest, HelpAboutOpensOneDialogAndReopensWithTheWholeText) {
  ASSERT_TRUE(CreateMain());
  platform::ChooseMenuItem(g_mainWindow, IDM_HELP_ABOUT);
  PumpPending();
  ASSERT_NE(g_aboutDialog, nullptr);
  const HWND first = g_aboutDialog;
  const std::string text = AboutText();
  // Without this, a missing file and an empty dialog would compare as equal.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(Data(GetDlgItem(first, IDC_ABOUT_TEXT)).text, text);
  EXPECT_EQ(FontOf(GetDlgItem(first, IDC_ABOUT_TEXT)), "Arial 12 400 0 2");

  // Choosing the item while the dialog is open must bring the same window to the front, not make
  // another.
  platform::ChooseMenuItem(g_mainWindow, IDM_HELP_ABOUT);
  PumpPending();
  EXPECT_EQ(AboutDialogs(), std::vector<HWND>{first});
  EXPECT_EQ(g_aboutDialog, first);
  EXPECT_EQ(presenter->Raised().back(), first);

  // OK, then the close box, each closes it; each opening has the full text.
  platform::PressButton(GetDlgItem(first, IDOK));
  PumpPending();
  EXPECT_EQ(g_aboutDialog, nullptr);
  EXPECT_TRUE(AboutDialogs().empty());

  platform::ChooseMenuItem(g_mainWindow, IDM_HELP_ABOUT);
  PumpPending();
  ASSERT_NE(g_aboutDialog, nullptr);
  EXPECT_EQ(Data(GetDlgItem(g_aboutDialog, IDC_ABOUT_TEXT)).text, text);
  platform::PressCloseBox(g_aboutDialog);
  PumpPending();
  EXPECT_EQ(g_aboutDialog, nullptr);
  EXPECT_TRUE(AboutDialogs().empty());
}

TEST_F(MainWindowTest, AboutDialogIgnoresCancelAndGoesWithTheMainWindow) {
  ASSERT_TRUE(CreateMain());
  platform::ChooseMenuItem(g_mainWindow, IDM_HELP_ABOUT);
  PumpPending();
  ASSERT_NE(g_aboutDialog, nullptr);
  // IDCANCEL is what the Escape key sends to a dialog; here it must leave the dialog open.
  SendMessageA(g_aboutDialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(AboutDialogs().size(), 1u);

  platform::PressCloseBox(g_mainWindow);
  EXPECT_TRUE(PumpUntilQuit());
  EXPECT_EQ(g_aboutDialog, nullptr);
  EXPECT_TRUE(AboutDialogs().empty());
}

// Every way of closing ends in the one shutdown: the window goes and the
// message loop is told to end.
TEST_F(MainWindowTest, ButtonMenuAndCloseBoxEachEndTheProgram) {
  // The functions capture nothing and read the globals when called, so they act on the window made
  // in the current pass.
  struct Way {
    const char* name;
    void (*close)();
  };
  const Way ways[] = {
      {"button reading Cancel", [] { platform::PressButton(g_actionButton); }},
      {"button reading Close",
       [] {
         // The caption changes but the outcome must not: the button closes the program under
         // either text.
         SetWindowTextA(g_actionButton, "Close");
         platform::PressButton(g_actionButton);
       }},
      {"File > Close", [] { platform::ChooseMenuItem(g_mainWindow, IDM_FILE_CLOSE); }},
      {"close box", [] { platform::PressCloseBox(g_mainWindow); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // SetUp runs once for the whole test, so the flag left by the previous way has to be cleared
    // here.
    g_shuttingDown = false;
    ASSERT_TRUE(CreateMain());
    // Kept in a local so that the check below does not depend on what closing does to
    // g_mainWindow.
    const HWND window = g_mainWindow;
    way.close();
    // Also takes the quit message out of the queue, so the next pass starts without one.
    EXPECT_TRUE(PumpUntilQuit());
    EXPECT_EQ(platform::FindWindowData(window), nullptr);
    EXPECT_TRUE(g_shuttingDown);
  }
}

TEST_F(MainWindowTest, FinishedPageIsColouredAndShown) {
  ASSERT_TRUE(CreateMain());
  // Skipped only after creation, so the compact layout still proves that the window comes up.
  if (!Full()) GTEST_SKIP() << "no web view in the compact layout";
  scripted::Browser* browser = scripted::LastBrowser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->loaded, std::vector<std::u16string>{u"http://127.0.0.1:8080/start.html"});
  PumpPending();
  EXPECT_FALSE(Data(g_webView).style & WS_VISIBLE) << "hidden until the page has loaded";

  browser->CompleteDocument();
  PumpPending();
  // The page takes the colour of the dialog face, so that it blends in with the window around it.
  const std::string expected = FormatPageColour(GetSysColor(COLOR_BTNFACE));
  ASSERT_NE(browser->document, nullptr);
  // Widening char by char is enough, as the text is "#" and hexadecimal digits.
  EXPECT_EQ(browser->document->colour, std::u16string(expected.begin(), expected.end()));
  // The one left is the browser's own; get_Document added another for the caller, which must be
  // gone by now.
  EXPECT_EQ(browser->document->references, 1) << "the reference handed out was released";
  EXPECT_TRUE(Data(g_webView).style & WS_VISIBLE);
}

TEST_F(MainWindowTest, WebViewNotifications) {
  // get_Document now succeeds with a null document, so there is nothing to colour.
  script->hasDocument = false;
  ASSERT_TRUE(CreateMain());
  if (!Full()) GTEST_SKIP() << "no web view in the compact layout";
  scripted::Browser* browser = scripted::LastBrowser();
  ASSERT_NE(browser, nullptr);
  // An unknown code does nothing; a page without a document is still shown.
  PostMessageA(g_mainWindow, WM_COMMAND, MAKEWPARAM(IDC_WEBVIEW, 4), 0);
  PumpPending();
  EXPECT_FALSE(Data(g_webView).style & WS_VISIBLE);
  EXPECT_EQ(Data(g_webView).text, g_startPageUrl);

  browser->CompleteDocument();
  PumpPending();
  EXPECT_TRUE(Data(g_webView).style & WS_VISIBLE);

  // A link the page follows is cancelled, reported, and then opened in place
  // as the program's own navigation.
  EXPECT_TRUE(browser->PageNavigates(u"http://127.0.0.1:8080/next.html"));
  PumpPending();
  EXPECT_EQ(Data(g_webView).text, "http://127.0.0.1:8080/next.html");
  EXPECT_EQ(browser->loaded,
            (std::vector<std::u16string>{u"http://127.0.0.1:8080/start.html", u"http://127.0.0.1:8080/next.html"}));

  // Only web pages are opened: what else a page starts stays cancelled.
  for (const std::u16string address : {u"file:///etc/passwd", u"\\\\host\\share\\x.html", u"res://shdocvw.dll/x",
                                       u"javascript:alert(1)", u"about:blank", u"HTTPS://127.0.0.1:8080/caps.html"}) {
    // Even the last address, which is a web page, is cancelled first; the difference is whether
    // the program then opens it itself.
    EXPECT_TRUE(browser->PageNavigates(address));
    PumpPending();
  }
  // The scheme is matched without regard to case, and the address is passed on with its capitals
  // unchanged.
  EXPECT_EQ(Data(g_webView).text, "HTTPS://127.0.0.1:8080/caps.html");
  // The start page, next.html and caps.html.
  EXPECT_EQ(browser->loaded.size(), 3u) << "only the https: page was opened";
}

TEST(PageAddress, OnlyWebPagesAreOpened) {
  for (const char* address : {"http://a/", "https://a/b?c", "HTTP://A/", "hTtPs://a"}) {
    EXPECT_TRUE(IsWebAddress(address)) << address;
  }
  // Both slashes are required, so "http:" and "https:/x" fail, and a leading space is not skipped.
  for (const char* address : {"file:///c:/x", "\\\\host\\share", "//host/share", "res://x", "javascript:x",
                              "about:blank", "http:", "https:/x", "ftp://a/", "", " http://a/"}) {
    EXPECT_FALSE(IsWebAddress(address)) << address;
  }
  EXPECT_FALSE(IsWebAddress(nullptr));
}

TEST_F(MainWindowTest, EmptyStartPageLeavesTheWebViewHidden) {
  // SetUp puts the usual address back for the next test.
  g_startPageUrl = "";
  ASSERT_TRUE(CreateMain());
  if (!Full()) GTEST_SKIP() << "no web view in the compact layout";
  scripted::Browser* browser = scripted::LastBrowser();
  ASSERT_NE(browser, nullptr);
  PumpPending();
  // Navigate adds its target to one of these two lists even when it is empty, so two empty lists
  // show that it was not called.
  EXPECT_TRUE(browser->loaded.empty());
  EXPECT_TRUE(browser->cancelled.empty());
  EXPECT_FALSE(Data(g_webView).style & WS_VISIBLE);
}

TEST(PageColour, IsHashAndSixLowerCaseDigits) {
  // Red comes first in the text although it is the lowest byte of a COLORREF: 212, 208, 200 are
  // d4, d0, c8, while the raw number would read c8d0d4.
  EXPECT_EQ(FormatPageColour(RGB(212, 208, 200)), "#d4d0c8");
  EXPECT_EQ(FormatPageColour(RGB(0, 0, 0)), "#000000");
  EXPECT_EQ(FormatPageColour(RGB(255, 255, 255)), "#ffffff");
  // Small values keep their leading zero: 1 becomes "01".
  EXPECT_EQ(FormatPageColour(RGB(1, 2, 171)), "#0102ab");
}

}  // namespace
