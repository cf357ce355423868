// The compact text form that presenters without pixels draw.
#include "present/printable_text.h"
#include "present/window_text.h"

#include "window_fixture.h"

// A case with a null `drawn` expects the title line alone, so a control without text and a window
// of an application's own class must add no line, not an empty one.
TEST_F(WindowTest, EachControlHasItsTextForm) {
  struct Case {
    const char* className;
    const char* text;
    DWORD style;
    const char* drawn;  // null: not drawn
  };
  const Case cases[] = {
      {"static", "&File", SS_SIMPLE, "File"},
      {"static", "a&&b", SS_SIMPLE, "a&b"},
      {"static", "a&b", SS_SIMPLE | SS_NOPREFIX, "a&b"},
      {"static", "", SS_SIMPLE, nullptr},
      {"button", "&Cancel", BS_PUSHBUTTON, "[ Cancel ]"},
      {"button", "OK", BS_DEFPUSHBUTTON, "[ OK ]"},
      {"button", "Options", BS_GROUPBOX, "Options"},
      {"button", "", BS_GROUPBOX, nullptr},
      {"edit", "one\r\ntwo", ES_MULTILINE, "one|two"},
      {PROGRESS_CLASSA, nullptr, 0, "[#############.................] 45%"},
      {kTestClass, "own class", 0, nullptr},
  };
  for (const Case& test : cases) {
    // The progress bar case has null text, and adding a null pointer to a std::string is
    // undefined, hence the fallback to "".
    SCOPED_TRACE(test.className + std::string(" ") + (test.text ? test.text : ""));
    HWND window = CreateTopLevel("Title");
    HWND control = CreateChild(window, test.className, test.text, WS_VISIBLE | test.style);
    // Sent to whatever control the case made; the progress bar is the one whose expected text
    // depends on it. 45% of 30 cells is 13.5, drawn as 13 filled.
    SendMessageA(control, PBM_SETPOS, 45, 0);
    std::vector<std::string> expected{"Title"};
    if (test.drawn != nullptr) {
      std::string drawn = test.drawn;
      // A '|' in `drawn` stands for a line break: "one|two" pushes "one" here, and the rest,
      // "two", is pushed after the loop.
      for (size_t bar = drawn.find('|'); bar != std::string::npos; bar = drawn.find('|')) {
        expected.push_back(drawn.substr(0, bar));
        drawn.erase(0, bar + 1);
      }
      expected.push_back(drawn);
    }
    EXPECT_EQ(platform::WindowLines(window), expected);
    ShowWindow(control, SW_HIDE);
    EXPECT_EQ(platform::WindowLines(window), std::vector<std::string>{"Title"});
    DestroyWindow(window);
  }
}

// In a narrow terminal the bar shrinks and the percentage stays.
TEST_F(WindowTest, AProgressBarFitsTheColumnsItIsGiven) {
  struct Case {
    size_t columns;
    const char* drawn;
  };
  // Zero columns means no limit, and the bar never grows past 30 cells. At 20 columns it has 13
  // cells, 5 of them filled (45% of 13 is 5.85, rounded down). Below the minimum the brackets and
  // percentage stay, even when wider than the limit.
  const Case cases[] = {
      {0, "[#############.................] 45%"},
      {200, "[#############.................] 45%"},
      {20, "[#####........] 45%"},
      {7, "[] 45%"},
      {3, "[] 45%"},
  };
  HWND window = CreateTopLevel("Title");
  HWND bar = CreateChild(window, PROGRESS_CLASSA, nullptr, WS_VISIBLE);
  SendMessageA(bar, PBM_SETPOS, 45, 0);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.columns);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(platform::WindowLines(window, test.columns), (std::vector<std::string>{"Title", test.drawn}));
  }
  DestroyWindow(window);
}

// The value is created before its label, so "Name: value" proves that a line is ordered by left
// edge, not by creation. "after" shares its top edge, 40, with a two-line edit and still gets its
// own line below it.
TEST_F(WindowTest, ControlsSharingATopEdgeShareALine) {
  HWND window = CreateTopLevel("Title");
  CreateChild(window, "static", "value", WS_VISIBLE, 0, {60, 10, 200, 25});
  CreateChild(window, "static", "Name:", WS_VISIBLE, 0, {10, 10, 60, 25});
  CreateChild(window, "edit", "a\r\nb", WS_VISIBLE | ES_MULTILINE, 0, {10, 40, 200, 90});
  CreateChild(window, "static", "after", WS_VISIBLE, 0, {210, 40, 250, 55});
  EXPECT_EQ(platform::WindowLines(window),
            (std::vector<std::string>{"Title", "Name: value", "a", "b", "after"}));
}

TEST(PrintableText, ControlsAndBytesThatAreNoUtf8AreEscaped) {
  // The literals are split after some hex escapes because an escape swallows every hex digit that
  // follows. The text with a zero byte needs its length, 9, spelled out. A backslash already in
  // the text is not escaped, so the shown form cannot be turned back into the original bytes.
  const struct {
    std::string text, shown;
  } cases[] = {
      {"Demo Payload 1.0.iso", "Demo Payload 1.0.iso"},
      {"C:\\x41 \xc3\xa4\xe5\x90\x8d\xf0\x9f\x98\x80", "C:\\x41 \xc3\xa4\xe5\x90\x8d\xf0\x9f\x98\x80"},
      {"\x1b[2J\x1b]0;owned\x07", "\\x1b[2J\\x1b]0;owned\\x07"},
      {std::string("a\0b\tc\r\nd\x7f", 9), "a\\x00b\\x09c\\x0d\\x0ad\\x7f"},
      {"\xc2\x9b" "31m \xc2\x85 \xc2\xa0", "\\xc2\\x9b31m \\xc2\\x85 \xc2\xa0"},  // C1 CSI, NEL; NBSP stays
      {"\x9b" "31m \xff \xe4", "\\x9b31m \\xff \\xe4"},                           // lone bytes
      {"\xc0\xaf \xed\xa0\x80 \xe5\x90", "\\xc0\\xaf \\xed\\xa0\\x80 \\xe5\\x90"},  // overlong, surrogate, cut
  };
  for (const auto& c : cases) EXPECT_EQ(platform::PrintableText(c.text), c.shown) << c.text;
}
