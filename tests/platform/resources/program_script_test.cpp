// What res/quillow.rc gives the program: menu, About dialog and text, icon,
// the embedded torrent, the built-in start page, manifest and version record.
#include <libloaderapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "resource.h"
#include "template_reader.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Reads resources out of the running test program itself, the null module handle, so the program
// must be linked with the script's compiled resources. Each test fetches what it needs by name and
// type, then compares it byte for byte, searches it as text, or has ByteCursor, DecodeDialog or
// DecodeVersionNode take it apart. A resource that is not found comes back as an empty vector
// rather than as an error, so a test has to tell empty from right.
std::vector<uint8_t> Resource(LPCSTR name, LPCSTR type) {
  HRSRC found = FindResourceA(nullptr, name, type);
  if (!found) return {};
  auto bytes = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, found)));
  return {bytes, bytes + SizeofResource(nullptr, found)};
}

std::string Wide(const std::string& text) {
  std::string out;
  for (char c : text) out += std::string{c, '\0'};
  return out + std::string(2, '\0');
}

TEST(ProgramScript, MenuHasFileCloseAndHelpAbout) {
  // The literals take an explicit length because their bytes hold NULs. Popups carry only flags
  // and text, while an item has its id between the two: 45 9C is 0x9C45, or 40005, low byte first.
  const std::string expected = std::string(4, '\0') + std::string("\x10\0", 2) + Wide("File") +
                               std::string("\x80\0\x45\x9c", 4) + Wide("Close") + std::string("\x90\0", 2) +
                               Wide("Help") + std::string("\x80\0\x44\x9c", 4) + Wide("About");
  EXPECT_EQ(Resource(MAKEINTRESOURCEA(IDR_MAINMENU), RT_MENU), std::vector<uint8_t>(expected.begin(), expected.end()));
}

TEST(ProgramScript, AboutDialogTemplate) {
  DecodedDialog dialog = DecodeDialog(Resource(MAKEINTRESOURCEA(IDD_ABOUT), RT_DIALOG));
  EXPECT_EQ(dialog.style, 0x90CA08C8u);
  EXPECT_EQ(dialog.exStyle, 0u);
  EXPECT_EQ(dialog.helpId, 0u);
  EXPECT_EQ(std::vector<int>({dialog.x, dialog.y, dialog.cx, dialog.cy}), std::vector<int>({0, 0, 312, 186}));
  EXPECT_EQ(dialog.menu, "");
  EXPECT_EQ(dialog.windowClass, "");
  EXPECT_EQ(dialog.caption, "About Quillow");
  EXPECT_EQ(dialog.pointSize, 8);
  EXPECT_EQ(dialog.weight, 400);
  EXPECT_EQ(dialog.italic, 0);
  EXPECT_EQ(dialog.charset, 1);
  EXPECT_EQ(dialog.face, "MS Shell Dlg");
  // Stops the test here on a wrong count, since both controls are indexed below.
  ASSERT_EQ(dialog.controls.size(), 2u);
  const DecodedControl& ok = dialog.controls[0];
  EXPECT_EQ(ok.id, 1u);
  // A predefined window class decodes to its ordinal after a #: 128 for a button, 129 for an edit
  // control.
  EXPECT_EQ(ok.windowClass, "#128");
  EXPECT_EQ(ok.text, "OK");
  EXPECT_EQ(std::vector<int>({ok.x, ok.y, ok.cx, ok.cy}), std::vector<int>({255, 165, 50, 14}));
  EXPECT_EQ(ok.style, 0x50010001u);
  const DecodedControl& text = dialog.controls[1];
  EXPECT_EQ(text.id, unsigned(IDC_ABOUT_TEXT));
  EXPECT_EQ(text.windowClass, "#129");
  EXPECT_EQ(text.text, "");
  EXPECT_EQ(std::vector<int>({text.x, text.y, text.cx, text.cy}), std::vector<int>({7, 7, 298, 152}));
  EXPECT_EQ(text.style, 0x50A10844u);
  EXPECT_EQ(text.exStyle, 0u);
}

TEST(ProgramScript, AboutTextIsAsciiWithCrlfBreaksAndNoneAtTheEnd) {
  std::vector<uint8_t> bytes = Resource(MAKEINTRESOURCEA(IDR_ABOUT_TEXT), "TEXT");
  std::string text(bytes.begin(), bytes.end());
  // Checks the pairing from both sides: a CR needs an LF after it and an LF a CR before it, so
  // a\r\nb passes and a\nb fails at byte 1.
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    ASSERT_TRUE((c >= 0x20 && c < 0x7f) || c == '\r' || c == '\n') << "byte " << i;
    bool crHasLf = c != '\r' || (i + 1 < text.size() && text[i + 1] == '\n');
    bool lfHasCr = c != '\n' || (i > 0 && text[i - 1] == '\r');
    ASSERT_TRUE(crHasLf && lfHasCr) << "byte " << i;
  }
  EXPECT_THAT(text, StartsWith("Quillow"));
  EXPECT_THAT(text, HasSubstr("\r\nCopyright (c) 2003-2020, Arvid Norberg\r\n"));
  EXPECT_THAT(text, HasSubstr("Redistribution and use in source and binary forms"));
  EXPECT_THAT(text, HasSubstr("POSSIBILITY OF SUCH DAMAGE."));
  // A final CR was already refused above, so the text ends in a printable character.
  EXPECT_NE(text.back(), '\n');
}

TEST(ProgramScript, IconGroupNamesOne32By32ImageOf256Colours) {
  std::vector<uint8_t> group = Resource(MAKEINTRESOURCEA(IDI_MAIN), RT_GROUP_ICON);
  ByteCursor in{group};
  EXPECT_EQ(in.Word(), 0);
  EXPECT_EQ(in.Word(), 1);
  ASSERT_EQ(in.Word(), 1);
  EXPECT_EQ(in.Byte(), 32);
  EXPECT_EQ(in.Byte(), 32);
  EXPECT_EQ(in.Byte(), 0);  // 256 colours
  EXPECT_EQ(in.Byte(), 0);
  EXPECT_EQ(in.Word(), 1);
  EXPECT_EQ(in.Word(), 8);
  uint32_t size = in.Dword();
  // The group entry ends in a 16-bit resource id, which leads to the image itself.
  uint16_t id = in.Word();

  std::vector<uint8_t> image = Resource(MAKEINTRESOURCEA(id), RT_ICON);
  ASSERT_EQ(image.size(), size);
  ByteCursor bitmap{image};
  EXPECT_EQ(bitmap.Dword(), 40u);  // the bitmap header
  EXPECT_EQ(bitmap.Dword(), 32u);
  EXPECT_EQ(bitmap.Dword(), 64u);  // colour and mask rows
  EXPECT_EQ(bitmap.Word(), 1);
  EXPECT_EQ(bitmap.Word(), 8);
  // Header, 256 palette entries of 4 bytes, 32 rows of 32 pixel bytes, and 32 mask rows of 32
  // bits: 40 + 1024 + 1024 + 128 = 2216.
  EXPECT_EQ(size, 40u + 256 * 4 + 32 * 32 + 32 * 4);
}

TEST(ProgramScript, EmbeddedTorrentIsTheDemoFile) {
  std::ifstream in(QUILLOW_DEMO_TORRENT, std::ios::binary);
  std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // An unreadable file and a missing resource both give an empty vector, and the two would compare
  // equal without this check.
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(Resource(MAKEINTRESOURCEA(IDR_TORRENT), "BINARY"), file);
}

// The start page of a torrent that names none, shown from the program's own
// file: it asks nothing of the network.
TEST(ProgramScript, StartPageIsAPlainPageOfItsOwn) {
  std::vector<uint8_t> bytes = Resource("START_PAGE", RT_HTML);
  const std::string page(bytes.begin(), bytes.end());
  EXPECT_THAT(page, StartsWith("<!DOCTYPE html>"));
  EXPECT_THAT(page, HasSubstr("<h1>Quillow</h1>"));
  for (const char* reaching : {"src=", "href=", "url(", "@import", "//"}) {
    EXPECT_THAT(page, testing::Not(HasSubstr(reaching))) << reaching;
  }
}

TEST(ProgramScript, ManifestRequestsTheHighestAvailableLevelAndClassicControls) {
  std::vector<uint8_t> bytes = Resource(MAKEINTRESOURCEA(1), RT_MANIFEST);
  const std::string manifest(bytes.begin(), bytes.end());
  EXPECT_THAT(manifest, HasSubstr("<requestedExecutionLevel level=\"highestAvailable\" uiAccess=\"false\"/>"));
  // Holds for a missing manifest too, so the checks beside it are what prove there is one.
  EXPECT_THAT(manifest, Not(HasSubstr("Common-Controls"))) << "the controls are classic, not version 6";
  EXPECT_THAT(manifest, HasSubstr(">UTF-8</activeCodePage>"));
}

TEST(ProgramScript, VersionRecordIs1002) {
  std::vector<uint8_t> record = Resource(MAKEINTRESOURCEA(1), RT_VERSION);
  ASSERT_FALSE(record.empty());
  DecodedVersionNode root = DecodeVersionNode(record, 0);
  ByteCursor fixed{root.value};
  EXPECT_EQ(fixed.Dword(), 0xFEEF04BDu);
  fixed.Dword();
  // Each version takes two dwords, high half first: 0x00010000 is 1.0 and 0x00000002 is 0.2,
  // together 1.0.0.2.
  for (int i = 0; i < 2; ++i) {  // file version, then product version
    EXPECT_EQ(fixed.Dword(), 0x00010000u);
    EXPECT_EQ(fixed.Dword(), 0x00000002u);
  }
}

}  // namespace
