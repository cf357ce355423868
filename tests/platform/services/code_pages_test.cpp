/*
 * Checks conversion between CP_ACP and UTF-16 in both directions, expecting CP_ACP to behave as
 * UTF-8. The round-trip and malformed-input tests go through ToWide and ToNarrow, which ask for
 * the size, convert, and strip the terminator. The remaining tests call the API directly, because
 * they are about return values, explicit lengths and error codes.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string ToWide(const std::string& text) {
  // A source length of -1 means the text ends at its NUL, and the returned size includes that
  // terminator.
  int size = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text.c_str(), -1, nullptr, 0);
  std::u16string wide(size, u'?');
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text.c_str(), -1, wide.data(), size), size);
  EXPECT_EQ(wide.back(), u'\0') << "the terminator is counted and written";
  wide.pop_back();
  return wide;
}

std::string ToNarrow(const std::u16string& wide) {
  int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(size, '?');
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text.data(), size, nullptr, nullptr),
            size);
  text.pop_back();
  return text;
}

TEST(CodePages, AnsiIsUtf8AndRoundTrips) {
  const struct {
    const char* label;
    std::string narrow;
    std::u16string wide;
  } cases[] = {
      {"empty", "", u""},
      {"ASCII url", "http://127.0.0.1/a?b=c", u"http://127.0.0.1/a?b=c"},
      {"Latin-1", "caf\xC3\xA9", u"caf\u00E9"},
      {"CJK", "\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
      {"outside the BMP", "\xF0\x9F\x98\x80!", u"\U0001F600!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ToWide(c.narrow), c.wide);
    EXPECT_EQ(ToNarrow(c.wide), c.narrow);
  }
}

TEST(CodePages, MalformedInputBecomesReplacementCharacters) {
  // The literal is split because \xFF would otherwise take the following b as another hex digit.
  EXPECT_EQ(ToWide("a\xFF" "b"), u"a\uFFFDb");
  // The expected count is one U+FFFD for each byte of the bad sequence, so two leftover bytes give
  // two, not one for the whole character.
  EXPECT_EQ(ToWide("cut \xE4\xB8"), u"cut \uFFFD\uFFFD");
  EXPECT_EQ(ToWide("over\xC0\xAFlong"), u"over\uFFFD\uFFFDlong");
  EXPECT_EQ(ToWide("\xE0\x80\xAF"), u"\uFFFD\uFFFD\uFFFD") << "an overlong three-byte sequence";
  EXPECT_EQ(ToWide("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD") << "a surrogate written in UTF-8";
  EXPECT_EQ(ToWide("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD") << "past U+10FFFF";
  EXPECT_EQ(ToNarrow(std::u16string(u"x") + char16_t(0xD800) + u"y"), "x\xEF\xBF\xBDy");
  EXPECT_EQ(ToNarrow(std::u16string(u"x") + char16_t(0xDC00)), "x\xEF\xBF\xBD");
  EXPECT_EQ(ToNarrow(std::u16string(u"x") + char16_t(0xD83D)), "x\xEF\xBF\xBD") << "cut off at the end";
}

TEST(CodePages, ExplicitLengthsCountNoTerminator) {
  // Zero-filled, so the comparison below finds an end although the call writes only three units
  // and no terminator.
  char16_t wide[8] = {};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdef", 3, wide, 8), 3);
  EXPECT_EQ(std::u16string(wide), u"abc");
  char narrow[8] = {};
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00E9x", 1, narrow, 8, nullptr, nullptr), 2);
  EXPECT_EQ(std::string(narrow), "\xC3\xA9");
}

TEST(CodePages, RefusesWhatDoesNotFit) {
  char16_t wide[3];
  // Four letters and the terminator need five units, but there is room for three.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcd", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  char narrow[2];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00E9", -1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // "a" and its terminator would fit in three units, so the refusal can only come from the code
  // page.
  EXPECT_EQ(MultiByteToWideChar(437, 0, "a", -1, wide, 3), 0) << "only the ANSI code page";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
