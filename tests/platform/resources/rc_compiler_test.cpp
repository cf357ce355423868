// The resource compiler over small scripts: what each statement stores, and
// how a faulty script fails the build.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "archive.h"
#include "scratch_directory.h"
#include "template_reader.h"

namespace {

using resources::ResourceEntry;
using resources::ResourceName;
using testing::HasSubstr;

// Runs the resource compiler as a separate process on scripts written into a scratch directory,
// and checks what it stores or why it refuses. Scripts that should compile go through Compile,
// which calls Run and parses the resulting archive into entries; Find then picks one by type and
// name, and the decoders of template_reader.h take its bytes apart. Scripts that should fail go to
// Run alone, whose exit status and output are compared. The scratch directory holds the script,
// its input files and the result, so input files have to be written before the script that names
// them is compiled.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// UTF-16 of an ASCII text, NUL included.
std::string Wide(const std::string& text) {
  std::string out;
  for (char c : text) out += std::string{c, '\0'};
  return out + std::string(2, '\0');
}

// GoogleTest builds a new fixture for each test, so no file passes from one test to another;
// within a test, each Run overwrites the script of the last.
class RcCompiler : public testing::Test {
 protected:
  // The paths stand in single quotes because the command line goes through a shell.
  CommandResult Run(const std::string& script) {
    scratch_.Write("t.rc", script);
    return RunCommand(std::string(QUILLOW_RC) + " --cc '" + QUILLOW_CC + "' -o '" +
                          (scratch_.path() / "t.res").string() + "' '" + (scratch_.path() / "t.rc").string() + "'",
                      scratch_);
  }
  // Uses EXPECT because GoogleTest's ASSERT macros only work in functions that return void. After
  // a failure it still returns, with no entries if the archive could not be parsed, so callers
  // check the count or use Find before they read an entry.
  std::vector<ResourceEntry> Compile(const std::string& script) {
    CommandResult result = Run(script);
    EXPECT_EQ(result.status, 0) << result.output;
    auto entries = resources::ParseArchive(Bytes(scratch_.Read("t.res")));
    EXPECT_TRUE(entries.has_value());
    return entries.value_or(std::vector<ResourceEntry>{});
  }
  // Returns a reference into the caller's vector, which has to outlive it, so keep the result of
  // Compile in a variable first.
  static const ResourceEntry& Find(const std::vector<ResourceEntry>& entries, ResourceName type, ResourceName name) {
    for (const ResourceEntry& entry : entries)
      if (entry.type == type && entry.name == name) return entry;
    throw std::runtime_error("resource not found");
  }

  ScratchDirectory scratch_;
};

struct BytesCase {
  const char* what;
  std::string script;
  ResourceName type, name;
  std::string bytes;
};

TEST_F(RcCompiler, StoresEachStatementInItsStandardLayout) {
  const std::string menu = std::string("\0\0\0\0", 4) +                          // header
                           std::string("\x10\0", 2) + Wide("File") +            // popup
                           std::string("\x80\0\x45\x9c", 4) + Wide("Close") +   // last item, 40005
                           std::string("\x90\0", 2) + Wide("Help") +            // last popup
                           std::string("\x80\0\x44\x9c", 4) + Wide("About");    // 40004
  // Together the cases fix how types and names are read. Names in lower case are stored in upper
  // case, a cast macro reduces to the number inside it, and (IDR_BASE + 2) | 0x100 with IDR_BASE 3
  // gives 5 | 0x100 = 0x105.
  const BytesCase cases[] = {
      {"menu with popups",
       "#define IDM_CLOSE 40005\n"
       "101 MENU\nBEGIN\n POPUP \"File\"\n BEGIN\n  MENUITEM \"Close\", IDM_CLOSE\n END\n"
       " POPUP \"Help\"\n {\n  MENUITEM \"About\", 40004\n }\nEND\n",
       ResourceName::Integer(4), ResourceName::Integer(101), menu},
      {"custom type from a file", "107 BINARY \"data.bin\"\n", ResourceName::String("BINARY"),
       ResourceName::Integer(107), std::string("d1:ai1e\0e", 9)},
      {"string type and name, any case", "about text \"data.bin\"\n", ResourceName::String("TEXT"),
       ResourceName::String("ABOUT"), std::string("d1:ai1e\0e", 9)},
      {"a page by its name, the standard type 23", "start_page HTML \"data.bin\"\n", ResourceName::Integer(23),
       ResourceName::String("START_PAGE"), std::string("d1:ai1e\0e", 9)},
      {"integer type through a header's cast macro",
       "#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))\n"
       "1 MAKEINTRESOURCEA(24) \"data.bin\"\n",
       ResourceName::Integer(24), ResourceName::Integer(1), std::string("d1:ai1e\0e", 9)},
      {"ids from an included header whose declarations are skipped",
       "#include \"ids.h\"\nIDR_DATA (IDR_BASE + 2) | 0x100 \"data.bin\"\n",
       ResourceName::Integer(0x105), ResourceName::Integer(107), std::string("d1:ai1e\0e", 9)},
  };
  // Nine bytes with a NUL among them, so data cut at the first NUL would show up as too short.
  scratch_.Write("data.bin", std::string("d1:ai1e\0e", 9));
  scratch_.Write("ids.h", "#pragma once\ntypedef int NOT_A_RESOURCE;\nint Function(void);\n"
                          "#define IDR_DATA 107\n#define IDR_BASE 3\n");
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto entries = Compile(c.script);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, c.type);
    EXPECT_EQ(entries[0].name, c.name);
    EXPECT_EQ(entries[0].language, 0x0409);
    EXPECT_EQ(entries[0].data, Bytes(c.bytes));
  }
}

TEST_F(RcCompiler, DialogTemplateHoldsItsControlsDwordAligned) {
  auto entries = Compile(
      "9 DIALOGEX 1, 2, 312, 186, 77\n"
      "STYLE 0x80C80080\nEXSTYLE 0x8\nCAPTION \"About \"\"Q\"\"\"\n"
      "FONT 8, \"MS Shell Dlg\", 400, 1, 0x1\n"
      "BEGIN\n"
      "  DEFPUSHBUTTON \"OK\", 1, 255, 165, 50, 14\n"
      "  EDITTEXT 1003, 7, 7, 298, 152, 0x4 | 0x200000\n"
      "  LTEXT \"Text\", -1, 1, 2, 3, 4\n"
      "  PUSHBUTTON \"Go\", 5, 1, 2, 3, 4, 0, 0x20\n"
      "  CONTROL \"\", 6, \"msctls_progress32\", 0x1, -1, -2, 30, 40\n"
      "  CONTROL \"Group\", 7, \"Button\", 0x7, 0, 0, 10, 10\n"
      "END\n");
  DecodedDialog dialog = DecodeDialog(Find(entries, ResourceName::Integer(5), ResourceName::Integer(9)).data);
  // CAPTION and FONT add WS_CAPTION and DS_SETFONT to the given style.
  EXPECT_EQ(dialog.style, 0x80C800C0u);
  EXPECT_EQ(dialog.exStyle, 0x8u);
  EXPECT_EQ(dialog.helpId, 77u);
  EXPECT_EQ(std::vector<int>({dialog.x, dialog.y, dialog.cx, dialog.cy}), std::vector<int>({1, 2, 312, 186}));
  EXPECT_EQ(dialog.menu, "");
  EXPECT_EQ(dialog.windowClass, "");
  EXPECT_EQ(dialog.caption, "About \"Q\"");
  EXPECT_EQ(dialog.pointSize, 8);
  EXPECT_EQ(dialog.weight, 400);
  EXPECT_EQ(dialog.italic, 1);
  EXPECT_EQ(dialog.charset, 1);
  EXPECT_EQ(dialog.face, "MS Shell Dlg");

  struct Expected {
    uint32_t style, exStyle, id;
    std::vector<int> rectangle;
    std::string windowClass, text;
  };
  // Each style is the script's value joined with bits the compiler adds for that control: EDITTEXT
  // gives 0x4 | 0x200000 and gets 0x50A10004, while CONTROL gives 0x1 and gets 0x50000001. The id
  // -1 is stored as 0xFFFFFFFF. A CONTROL of class Button ends as the same #128 as a push button.
  const Expected expected[] = {
      {0x50010001, 0, 1, {255, 165, 50, 14}, "#128", "OK"},
      {0x50A10004, 0, 1003, {7, 7, 298, 152}, "#129", ""},
      {0x50020000, 0, 0xFFFFFFFF, {1, 2, 3, 4}, "#130", "Text"},
      {0x50010000, 0x20, 5, {1, 2, 3, 4}, "#128", "Go"},
      {0x50000001, 0, 6, {-1, -2, 30, 40}, "msctls_progress32", ""},
      {0x50000007, 0, 7, {0, 0, 10, 10}, "#128", "Group"},
  };
  ASSERT_EQ(dialog.controls.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const DecodedControl& control = dialog.controls[i];
    // Each control ends in strings of varying length, so the next one needs padding to start on a
    // multiple of four; without it a reader would look for the control in the wrong place.
    EXPECT_EQ(control.offset % 4, 0u);
    EXPECT_EQ(control.style, expected[i].style);
    EXPECT_EQ(control.exStyle, expected[i].exStyle);
    EXPECT_EQ(control.id, expected[i].id);
    EXPECT_EQ(std::vector<int>({control.x, control.y, control.cx, control.cy}), expected[i].rectangle);
    EXPECT_EQ(control.windowClass, expected[i].windowClass);
    EXPECT_EQ(control.text, expected[i].text);
  }
}

// Two images: each becomes an RT_ICON, and the group names them by id.
TEST_F(RcCompiler, IconBecomesAGroupPointingAtItsImages) {
  std::string images[2] = {std::string(40, 'a'), std::string(24, 'b')};
  std::string file("\0\0\1\0\2\0", 6);
  // Each directory entry is 16 bytes, ending in size and offset. The first image is 0x28 = 40
  // bytes at 0x26 = 38, behind the 6-byte header and two entries; the second is 0x18 = 24 bytes at
  // 38 + 40 = 78 = 0x4E.
  file += std::string("\x20\x20\0\0\1\0\x08\0", 8) + std::string("\x28\0\0\0", 4) + std::string("\x26\0\0\0", 4);
  file += std::string("\x10\x10\x10\0\1\0\x04\0", 8) + std::string("\x18\0\0\0", 4) + std::string("\x4e\0\0\0", 4);
  scratch_.Write("two.ico", file + images[0] + images[1]);
  auto entries = Compile("7 ICON \"two.ico\"\n8 ICON \"two.ico\"\n");

  // The second group is the one read, because its image ids show whether numbering carries on
  // across statements.
  const std::vector<uint8_t>& group = Find(entries, ResourceName::Integer(14), ResourceName::Integer(8)).data;
  ByteCursor in{group};
  EXPECT_EQ(in.Word(), 0);
  EXPECT_EQ(in.Word(), 1);
  ASSERT_EQ(in.Word(), 2);
  const uint8_t expectedHeaders[2][4] = {{32, 32, 0, 0}, {16, 16, 16, 0}};
  const uint16_t expectedBits[2] = {8, 4};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    for (uint8_t value : expectedHeaders[i]) EXPECT_EQ(in.Byte(), value);
    EXPECT_EQ(in.Word(), 1);
    EXPECT_EQ(in.Word(), expectedBits[i]);
    EXPECT_EQ(in.Dword(), images[i].size());
    uint16_t id = in.Word();
    EXPECT_EQ(id, 3 + i);  // the first icon statement took ids 1 and 2
    EXPECT_EQ(Find(entries, ResourceName::Integer(3), ResourceName::Integer(id)).data, Bytes(images[i]));
  }
  EXPECT_EQ(in.pos, group.size());
}

TEST_F(RcCompiler, VersionRecordHoldsFixedInfoAndBlocks) {
  auto entries = Compile(
      "1 VERSIONINFO\nFILEVERSION 1,0,0,2\nPRODUCTVERSION 1,2,3,4\nFILEFLAGSMASK 0x3F\nFILEOS 0x40004\n"
      "FILETYPE 0x1\nBEGIN\n"
      " BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904B0\"\n  BEGIN\n"
      "   VALUE \"FileVersion\", \"1.0.0.2\"\n   VALUE \"ProductName\", \"Quillow\"\n  END\n END\n"
      " BLOCK \"VarFileInfo\"\n BEGIN\n  VALUE \"Translation\", 0x409, 1200\n END\n"
      "END\n");
  const std::vector<uint8_t>& record = Find(entries, ResourceName::Integer(16), ResourceName::Integer(1)).data;
  DecodedVersionNode root = DecodeVersionNode(record, 0);
  EXPECT_EQ(ByteCursor{record}.Word(), record.size());
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  ASSERT_EQ(root.value.size(), 52u);
  ByteCursor fixed{root.value};
  // Four version numbers pack into two dwords, 16 bits each: 1,2,3,4 becomes 0x00010002 and
  // 0x00030004. The script gives no file flags, so their dword is 0.
  const uint32_t expectedFixed[] = {0xFEEF04BD, 0x00010000, 0x00010000, 0x00000002, 0x00010002,
                                    0x00030004, 0x3F,       0,          0x40004,    1};
  for (uint32_t value : expectedFixed) EXPECT_EQ(fixed.Dword(), value);

  ASSERT_EQ(root.children.size(), 2u);
  const DecodedVersionNode& strings = root.children[0];
  EXPECT_EQ(strings.key, "StringFileInfo");
  ASSERT_EQ(strings.children.size(), 1u);
  EXPECT_EQ(strings.children[0].key, "040904B0");
  ASSERT_EQ(strings.children[0].children.size(), 2u);
  const DecodedVersionNode& fileVersion = strings.children[0].children[0];
  EXPECT_EQ(fileVersion.key, "FileVersion");
  EXPECT_EQ(fileVersion.type, 1);
  EXPECT_EQ(fileVersion.value, Bytes(Wide("1.0.0.2")));
  EXPECT_EQ(strings.children[0].children[1].value, Bytes(Wide("Quillow")));
  const DecodedVersionNode& translation = root.children[1].children.at(0);
  EXPECT_EQ(translation.key, "Translation");
  EXPECT_EQ(translation.type, 0);
  // Numbers are stored as 16-bit words, low byte first: 0x409 is 09 04, and 1200 is 0x4B0, or B0
  // 04.
  EXPECT_EQ(translation.value, Bytes(std::string("\x09\x04\xb0\x04", 4)));
}

struct ErrorCase {
  const char* script;
  const char* where;
  const char* message;
};

TEST_F(RcCompiler, FaultyScriptFailsWithFileAndLine) {
  // An icon header whose type word is 2 where an icon has 1. The TEXT cases use the same file
  // merely as data that exists.
  scratch_.Write("bad.ico", std::string("\0\0\2\0\1\0", 6));
  const ErrorCase cases[] = {
      {"1 MENU\nBEGIN\n  MENUITEM \"x\", IDM_UNDEFINED\nEND\n", "t.rc:3:", "unknown name 'IDM_UNDEFINED'"},
      {"1 MENU\nBEGIN\n  POPUP \"x\"\n  BEGIN\n", "t.rc:", "missing END"},
      {"1 MENU\nBEGIN\n  SEPARATE\nEND\n", "t.rc:3:", "expected POPUP or MENUITEM"},
      {"\n2 DIALOGEX 0, 0, 10\nBEGIN\nEND\n", "t.rc:3:", "expected ',', found 'BEGIN'"},
      {"2 DIALOGEX 0, 0, 10, 10\nBEGIN\n  BUTTON \"x\", 1, 0, 0, 1, 1\nEND\n", "t.rc:3:", "expected a control"},
      {"2 DIALOGEX 0, 0, 10, 100000\nBEGIN\nEND\n", "t.rc:1:", "coordinate out of range"},
      {"107 BINARY \"absent.bin\"\n", "t.rc:1:", "cannot open file 'absent.bin'"},
      {"\n107 BINARY \".\"\n", "t.rc:2:", "cannot open file '.'"},
      {"\n\n3 ICON \"bad.ico\"\n", "t.rc:3:", "not an icon file"},
      {"1 TEXT \"bad.ico\"\n1 TEXT \"bad.ico\"\n", "t.rc:2:", "duplicate resource"},
      {"1 TEXT \"unterminated\n", "t.rc:1:", "unterminated string"},
      {"1 TEXT @\n", "t.rc:1:", "unexpected character '@'"},
      {"70000 TEXT \"bad.ico\"\n", "t.rc:1:", "resource id out of range"},
      {"1 VERSIONINFO\nBEGIN\n VALUE \"x\", \"text\", 1\nEND\n", "t.rc:3:", "either text or numbers"},
      {"1 TEXT\n", "t.rc:1:", "expected a string"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.script);
    CommandResult result = Run(c.script);
    EXPECT_NE(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr(c.where));
    EXPECT_THAT(result.output, HasSubstr(c.message));
    // No case in this test succeeds, so a t.res found here would have been left by a failed run.
    EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "t.res"));
  }
}

// Nesting is bounded: a script nested a hundred thousand levels deep is an
// error, not a stack overflow; deep but sane nesting compiles.
TEST_F(RcCompiler, NestingBeyondASaneDepthIsAnError) {
  const auto repeat = [](const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
  };
  // The menu's own BEGIN is the first level, so there is one POPUP fewer than levels but as many
  // ENDs.
  const auto menu = [&](int levels) {
    return "1 MENU\nBEGIN\n" + repeat("POPUP \"x\"\nBEGIN\n", levels - 1) + "MENUITEM \"x\", 1\n" +
           repeat("END\n", levels);
  };
  // Nests within one expression instead: with ( and ) at 3 levels the id is (((1))), and with -
  // and an empty close it is ---1.
  const auto id = [&](const std::string& open, const std::string& close, int levels) {
    return "1 MENU\nBEGIN\nMENUITEM \"x\", " + repeat(open, levels) + "1" + repeat(close, levels) +
           "\nEND\n";
  };
  const auto version = [&](int levels) {
    return "1 VERSIONINFO\nBEGIN\n" + repeat("BLOCK \"x\"\nBEGIN\n", levels - 1) +
           "VALUE \"x\", \"y\"\n" + repeat("END\n", levels);
  };
  const int kDeep = 100000;
  for (const std::string& script : {menu(kDeep), id("(", ")", kDeep), id("-", "", kDeep),
                                    id("~", "", kDeep), version(kDeep)}) {
    SCOPED_TRACE(script.substr(0, 40));
    CommandResult result = Run(script);
    EXPECT_NE(result.status, 0);
    // A crash would also give a nonzero status, so it is the message with its file name that
    // proves an orderly refusal.
    EXPECT_THAT(result.output, HasSubstr("t.rc:"));
    EXPECT_THAT(result.output, HasSubstr("nested more than 64 levels deep"));
  }
  // 60 levels stay under the limit of 64, and the checks inside Compile are what can fail here.
  for (const std::string& script : {menu(60), version(60), id("(", ")", 60)}) Compile(script);
}

TEST_F(RcCompiler, ErrorInAnIncludedScriptNamesThatFile) {
  scratch_.Write("part.rc", "1 MENU\nBEGIN\n  MENUITEM \"x\" 2\nEND\n");
  CommandResult result = Run("#include \"part.rc\"\n");
  EXPECT_NE(result.status, 0);
  EXPECT_THAT(result.output, HasSubstr("part.rc:3: expected ','"));
}

TEST_F(RcCompiler, PreprocessorFailureFailsTheBuild) {
  CommandResult result = Run("#include \"absent.h\"\n");
  EXPECT_NE(result.status, 0);
  EXPECT_THAT(result.output, HasSubstr("absent.h"));
}

}  // namespace
