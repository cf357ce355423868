// FindResourceA and friends over the archive appended to this test program,
// and the archive reader over damaged files.
#include <libloaderapi.h>

#include <gtest/gtest.h>

#include "archive.h"
#include "scratch_directory.h"

namespace {

using resources::ResourceEntry;
using resources::ResourceName;

std::string ResourceText(HMODULE module, LPCSTR name, LPCSTR type) {
  HRSRC found = FindResourceA(module, name, type);
  if (!found) return "<none>";
  HGLOBAL loaded = LoadResource(module, found);
  const char* bytes = static_cast<const char*>(LockResource(loaded));
  std::string text(bytes, SizeofResource(module, found));
  FreeResource(loaded);
  return text;
}

TEST(ProgramResources, FindsEachResourceWithItsExactBytes) {
  // The explicit length is needed because the third byte is zero: without it the string would end
  // after "QD". Seven leading bytes and the eight of " payload" make 15.
  const std::string payload("QD\0\xff\r\n\x01 payload", 15);
  struct Case {
    HMODULE module;
    LPCSTR name, type;
    std::string bytes;
  };
  // A null module and the program's own handle must reach the same resource, and "BINARY" and
  // "binary" the same type, since names compare without regard to case.
  const Case cases[] = {
      {nullptr, MAKEINTRESOURCEA(107), "BINARY", payload},
      {GetModuleHandleA(nullptr), MAKEINTRESOURCEA(107), "binary", payload},
      {nullptr, "Hello", "Text", "hello, world"},
      {nullptr, MAKEINTRESOURCEA(1), RT_MANIFEST, "<assembly/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ResourceText(c.module, c.name, c.type), c.bytes);
  }
}

TEST(ProgramResources, LookupsThatFindNothingFailCleanly) {
  struct Case {
    HMODULE module;
    LPCSTR name, type;
  };
  const Case cases[] = {
      {nullptr, MAKEINTRESOURCEA(108), "BINARY"},           // no such name
      {nullptr, "107", "BINARY"},                           // a string name is not the integer id
      {nullptr, MAKEINTRESOURCEA(107), "TEXT"},             // other type
      {nullptr, MAKEINTRESOURCEA(107), MAKEINTRESOURCEA(10)},  // integer type
      {nullptr, "HELLO ", "TEXT"},
      {GetModuleHandleA("kernel32.dll"), MAKEINTRESOURCEA(107), "BINARY"},  // not the program's module
      {nullptr, nullptr, "BINARY"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr);
  // A null result from FindResourceA may be passed down the chain: each step answers zero or null
  // in turn.
  EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
  EXPECT_EQ(LockResource(nullptr), nullptr);
}

// A program whose archive is damaged or cut finds no resource at all, and
// still runs.
TEST(ProgramResources, DamagedArchiveInAProgramFindsNothing) {
  ScratchDirectory scratch;
  std::string program = scratch.Read(RESOURCE_PRINTER);  // an absolute path replaces the directory
  ASSERT_FALSE(program.empty());
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Replacing 14 bytes just ahead of the last 16 keeps both the file size and the file's end
  // intact, so that case reaches the entries, while the first two already spoil the end of the
  // file.
  const Case cases[] = {
      {"magic damaged", program.substr(0, program.size() - 1) + "X"},
      {"last byte cut", program.substr(0, program.size() - 1)},
      {"entry bytes damaged", program.substr(0, program.size() - 30) + std::string(14, '\xff') + program.substr(program.size() - 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto copy = scratch.Write("printer", c.bytes);
    // The copy is run as a command, so it needs the execute permission.
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    CommandResult result = RunCommand("'" + copy.string() + "'", scratch);
    // The exact status and message show that the printer ran to its own "not found" answer; a
    // crash would give another status.
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, "no resource\n");
  }
}

// A file image: some program bytes, then an archive.
std::vector<uint8_t> Image(const std::vector<uint8_t>& archive) {
  const uint8_t program[] = {0x7f, 'E', 'L', 'F', 1, 2, 3};
  std::vector<uint8_t> image(sizeof program + archive.size());
  // The inner copy runs first and returns the position after the seven program bytes, where the
  // archive then starts.
  std::copy(archive.begin(), archive.end(), std::copy(std::begin(program), std::end(program), image.begin()));
  return image;
}

// The two entries cover both kinds of name in both places, string type with integer name and the
// reverse, and the second has no data.
std::vector<uint8_t> SampleArchive() {
  return resources::WriteArchive({{ResourceName::String("BINARY"), ResourceName::Integer(107), 0x409, {1, 2, 3}},
                                  {ResourceName::Integer(24), ResourceName::String("M"), 0, {}}});
}

TEST(ResourceArchive, ReadsBackWhatWasWrittenAtTheEndOfAFile) {
  ScratchDirectory scratch;
  auto file = scratch.Write("program", Image(SampleArchive()));
  auto archive = resources::ReadFileArchive(file);
  ASSERT_TRUE(archive.has_value());
  EXPECT_EQ(archive->programSize, 7u);
  ASSERT_EQ(archive->entries.size(), 2u);
  EXPECT_EQ(archive->entries[0].type, ResourceName::String("binary"));
  EXPECT_EQ(archive->entries[0].name, ResourceName::Integer(107));
  EXPECT_EQ(archive->entries[0].language, 0x409);
  EXPECT_EQ(archive->entries[0].data, std::vector<uint8_t>({1, 2, 3}));
  EXPECT_EQ(archive->entries[1].type, ResourceName::Integer(24));
  EXPECT_EQ(archive->entries[1].name, ResourceName::String("M"));
  EXPECT_TRUE(archive->entries[1].data.empty());
}

TEST(ResourceArchive, DamagedOrMissingArchiveIsRefused) {
  const std::vector<uint8_t> good = SampleArchive();
  // Offset of the trailer within the archive alone; Image puts the program bytes in front only
  // after the change.
  const size_t trailer = good.size() - resources::kTrailerSize;
  auto with = [&](size_t at, uint8_t value) {
    auto archive = good;
    archive[at] = value;
    return Image(archive);
  };
  // Shortens the archive but leaves its trailer as it was, so the recorded length no longer fits.
  // Byte 10 lies inside the text BINARY.
  auto dropping = [&](size_t at) {
    auto archive = good;
    archive.erase(archive.begin() + long(at));
    return Image(archive);
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // The trailer opens with an eight-byte length, low byte first, so trailer + 7 sets its top bit.
  // good.size() + 2 is still below the file's good.size() + 7 bytes, so comparing with the file
  // size alone would not catch it. The long sum steps over the count (4), kind (1), text length
  // (2), BINARY (6), kind (1), id (2) and language (2) to the data size at 18; 0x10 in its second
  // byte turns 3 into 0x1003.
  const Case cases[] = {
      {"empty file", {}},
      {"no archive", {'\x7f', 'E', 'L', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"only a trailer", std::vector<uint8_t>(good.end() - 16, good.end())},
      {"wrong magic", with(good.size() - 1, '2')},
      {"length beyond the file", with(trailer + 1, 0x7f)},
      {"length of 64 bits", with(trailer + 7, 0x80)},
      {"length too short", with(trailer, 3)},
      {"length reaching into the program", with(trailer, uint8_t(good.size() + 2))},
      {"entry count too high", with(0, 3)},
      {"unknown name kind", with(4, 7)},
      {"data size beyond the archive", with(4 + 1 + 2 + 6 + 1 + 2 + 2 + 1, 0x10)},
      {"a byte missing", dropping(10)},
  };
  ScratchDirectory scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(resources::ReadFileArchive(scratch.Write("program", c.file)).has_value());
  }
  // A missing file and a directory must both give an empty result, not an exception.
  EXPECT_FALSE(resources::ReadFileArchive(scratch.path() / "absent").has_value());
  EXPECT_FALSE(resources::ReadFileArchive(scratch.path()).has_value());
}

// Whatever single byte is damaged, reading never crashes, and a damaged
// trailer always makes the archive unreadable.
TEST(ResourceArchive, EveryDamagedByteIsSurvived) {
  const std::vector<uint8_t> good = SampleArchive();
  for (size_t at = 0; at < good.size(); ++at) {
    SCOPED_TRACE(at);
    auto archive = good;
    archive[at] ^= 0xA5;
    auto entries = resources::ParseArchive(archive);
    // Damage before the trailer has no fixed outcome: a changed data byte, say 1 turned into 0xA4,
    // can still parse, so there the test only requires that ParseArchive returns.
    if (at >= good.size() - resources::kTrailerSize) {
      EXPECT_FALSE(entries.has_value());
    }
  }
}

}  // namespace
