// The PE image quillow-stamp writes: every resource carried over, the
// torrent replaced, the headers made whole again; and images it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>

#include "little_endian.h"
#include "pe_image.h"
#include "pe_resources.h"
#include "pe_stamp.h"
#include "version_record.h"

namespace {

using resources::ResourceEntry;
using resources::ResourceName;
using Bytes = std::vector<uint8_t>;

// A file that cannot be opened reads as an empty vector, not as an error, so a wrong path shows
// only when the bytes are used. Binary mode keeps line endings and 0x1a bytes untranslated on
// Windows.
Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const struct {
  const char* what;
  const char* path;
} kPrograms[] = {{"unstripped", WINDOWS_PRINTER}, {"stripped", WINDOWS_PRINTER_STRIPPED}};

// Fields of the image's headers (PE32+), by file offset.
size_t OptionalHeader(const Bytes& file) { return pe::Get(file, 0x3c, 4) + 24; }
// The optional header starts 24 bytes past the offset stored at 0x3c: 4 bytes of signature and 20
// of file header. The checksum lies 64 bytes into it.
size_t CheckSumField(const Bytes& file) { return OptionalHeader(file) + 64; }
// The directories start 112 bytes in for PE32+ only (PE32 has them at 96). Each is a 4-byte
// address and then a 4-byte size, so adding 4 to the result reaches the size.
size_t DirectoryField(const Bytes& file, int index) { return OptionalHeader(file) + 112 + 8 * size_t(index); }
// The section table follows the optional header, whose length is the 2-byte field 20 past the
// signature. An index equal to the number of sections gives the slot just after the table, where
// one more header would go.
size_t SectionHeader(const Bytes& file, size_t index) {
  return OptionalHeader(file) + pe::Get(file, pe::Get(file, 0x3c, 4) + 20, 2) + 40 * index;
}

// A resource written out, names exactly as they are (not as they compare).
std::tuple<bool, int, std::string, bool, int, std::string, int, Bytes> Key(const ResourceEntry& entry) {
  return {entry.type.isInteger, entry.type.id, entry.type.text, entry.name.isInteger, entry.name.id, entry.name.text,
          entry.language, entry.data};
}

// Sorted, so that two lists compare equal whatever order their entries came in; duplicates stay
// and still count. Order within the file has to be checked separately.
std::vector<decltype(Key({}))> Keys(const std::vector<ResourceEntry>& entries) {
  std::vector<decltype(Key({}))> keys;
  for (const ResourceEntry& entry : entries) keys.push_back(Key(entry));
  std::sort(keys.begin(), keys.end());
  return keys;
}

Bytes Data(const std::string& text) { return {text.begin(), text.end()}; }

// The sections the loader maps: all but those of debugging information.
std::vector<pe::Section> LoadedSections(const pe::Image& image) {
  // Sections keep their order here, which lets a caller match them by index with those of a
  // stamped image.
  std::vector<pe::Section> loaded;
  std::copy_if(image.sections.begin(), image.sections.end(), std::back_inserter(loaded),
               [](const pe::Section& section) { return !section.name.starts_with(".debug_"); });
  return loaded;
}

// The program with `torrent` in place of its BINARY 107.
Bytes Stamped(const Bytes& file, const std::string& torrent) {
  // Every language of BINARY 107 gets the new data. When no entry matches, nothing fails here and
  // the resources are written back unchanged.
  std::vector<ResourceEntry> entries = pe::StampableResources(file);
  for (ResourceEntry& entry : entries) {
    if (entry.type == ResourceName::String("BINARY") && entry.name == ResourceName::Integer(107)) {
      entry.data = Data(torrent);
    }
  }
  return pe::WithResources(file, entries);
}

TEST(PeStamp, CarriesEveryResourceOverAndMakesTheHeadersWhole) {
  for (const auto& program : kPrograms) {
    SCOPED_TRACE(program.what);
    const Bytes original = ReadBytes(program.path);
    // The program as linked must already agree with pe::Checksum. Without this, the check on the
    // stamped copy below would only compare the function with itself.
    ASSERT_EQ(pe::Get(original, CheckSumField(original), 4), pe::Checksum(original, CheckSumField(original)))
        << "the linker's checksum";
    std::vector<ResourceEntry> entries = pe::StampableResources(original);
    // Returns an iterator into entries itself, so the caller can change the entry through it, but
    // only until the vector grows.
    const auto find = [&entries](const ResourceName& type, const ResourceName& name, uint16_t language) {
      return std::find_if(entries.begin(), entries.end(), [&](const ResourceEntry& entry) {
        return entry.type == type && entry.name == name && entry.language == language;
      });
    };
    const auto torrent = find(ResourceName::String("BINARY"), ResourceName::Integer(107), 0x409);
    ASSERT_NE(torrent, entries.end());
    EXPECT_EQ(torrent->data, ReadBytes(PRINTER_TORRENT));
    EXPECT_NE(find(ResourceName::Integer(23), ResourceName::String("START_PAGE"), 0x409), entries.end());
    EXPECT_NE(find(ResourceName::Integer(6), ResourceName::Integer(1), 0x40c), entries.end()) << "a second language";

    // A new torrent, and names in letters beyond ASCII and a lone surrogate:
    // written and read back as they were.
    torrent->data = Data("d4:infod4:name3:newee");
    // Added only after the last use of the torrent iterator, since push_back may move the vector
    // and leave it dangling. The bytes ed a0 80 stand for U+D800, which is not valid UTF-8, so a
    // strict conversion would reject or replace it.
    entries.push_back({ResourceName::String("TYP\xc3\x89"), ResourceName::String("\xed\xa0\x80x"), 7, Data("odd")});
    // The largest 16-bit id, together with language 0 and no data at all: an entry of length zero
    // must survive too.
    entries.push_back({ResourceName::Integer(10), ResourceName::Integer(65535), 0, {}});
    const Bytes stamped = pe::WithResources(original, entries);
    const pe::Image image = pe::ReadImage(stamped);
    const std::vector<ResourceEntry> written = pe::ReadResources(image);
    EXPECT_EQ(Keys(written), Keys(entries));
    // Each directory in the order the loader searches: names first, by their
    // UTF-16 code units, then ids, ascending.
    std::vector<std::string> types;
    // Collapses runs of one type into a single item. A type whose entries were split into two runs
    // would be listed twice and fail the comparison, and 6 before 10 shows that ids are ordered as
    // numbers, not as text.
    for (const ResourceEntry& entry : written) {
      const std::string type = entry.type.isInteger ? std::to_string(entry.type.id) : entry.type.text;
      if (types.empty() || types.back() != type) types.push_back(type);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"BINARY", "TYP\xc3\x89", "6", "10", "16", "23", "24"}));

    // The resources are the last section, where the resource directory points;
    // the headers count it, and the checksum is the file's.
    ASSERT_EQ(image.sections.size(), LoadedSections(pe::ReadImage(original)).size() + 1);
    // The size asserted above is at least 1, so back() has an element to return.
    const pe::Section& last = image.sections.back();
    EXPECT_EQ(last.name, ".rsrc");
    // The program's former resource section stays in place under this name, and exactly one may
    // exist.
    EXPECT_EQ(std::count_if(image.sections.begin(), image.sections.end(),
                            [](const pe::Section& section) { return section.name == ".oldrsrc"; }), 1);
    EXPECT_EQ(image.Directory(pe::kResourceDirectory).address, last.virtualAddress);
    EXPECT_EQ(image.Directory(pe::kResourceDirectory).size, last.virtualSize);
    EXPECT_EQ(last.rawOffset % image.fileAlignment, 0u);
    EXPECT_EQ(last.virtualAddress % image.sectionAlignment, 0u);
    // Nothing may follow the new section's data in the file.
    EXPECT_EQ(stamped.size(), size_t(last.rawOffset) + last.rawSize);
    const size_t optional = OptionalHeader(stamped);
    // The image size, at offset 56, is the end of the last section rounded up to the section
    // alignment. With an alignment of 0x1000, an address of 0x9000 and a size of 0x1234 end at
    // 0xa234 and give 0xb000.
    EXPECT_EQ(pe::Get(stamped, optional + 56, 4), pe::AlignUp(last.virtualAddress + last.virtualSize, image.sectionAlignment));
    // The size of initialized data, at offset 8, grows by exactly the new section's size in the
    // file. Nothing is taken off for dropped debugging sections, as the same sum is expected of
    // both programs.
    EXPECT_EQ(pe::Get(stamped, optional + 8, 4), pe::Get(original, optional + 8, 4) + last.rawSize);
    EXPECT_EQ(pe::Get(stamped, CheckSumField(stamped), 4), pe::Checksum(stamped, CheckSumField(stamped)));
    // The comparison starts after the headers, which are rewritten, and runs up to the new
    // section, so it covers any padding between sections as well.
    const size_t loadedEnd = last.rawOffset;
    EXPECT_TRUE(std::equal(original.begin() + image.sizeOfHeaders, original.begin() + ptrdiff_t(loadedEnd),
                           stamped.begin() + image.sizeOfHeaders))
        << "the sections are as they were";
  }
}

// A downloader carries no debugging information: the debugging sections and
// the symbol table the linker wrote after the others are dropped, and what
// the loader maps is as it was.
TEST(PeStamp, DropsTheDebuggingSectionsAndTheSymbolTable) {
  const Bytes original = ReadBytes(WINDOWS_PRINTER);
  const pe::Image before = pe::ReadImage(original);
  const std::vector<pe::Section> loaded = LoadedSections(before);
  // These two assertions keep the test from passing emptily: the input must really have debugging
  // sections and symbols to lose.
  ASSERT_GT(before.sections.size(), loaded.size()) << "the unstripped printer has debugging sections";
  ASSERT_NE(before.symbolCount, 0u);
  const Bytes stamped = Stamped(original, "d4:infod4:name3:newee");
  const pe::Image after = pe::ReadImage(stamped);
  ASSERT_EQ(after.sections.size(), loaded.size() + 1);
  for (size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE(loaded[i].name);
    // Matching by index works because the kept sections hold their order and the new one comes
    // after them.
    EXPECT_EQ(after.sections[i].name, loaded[i].name == ".rsrc" ? ".oldrsrc" : loaded[i].name);
    EXPECT_EQ(after.sections[i].virtualAddress, loaded[i].virtualAddress);
    EXPECT_EQ(after.sections[i].rawOffset, loaded[i].rawOffset);
    EXPECT_TRUE(std::equal(original.begin() + loaded[i].rawOffset,
                           original.begin() + loaded[i].rawOffset + loaded[i].rawSize,
                           stamped.begin() + loaded[i].rawOffset));
  }
  EXPECT_EQ(after.symbolTable, 0u);
  EXPECT_EQ(after.symbolCount, 0u);
  // The whole file is searched, not just the section headers: a name longer than 8 bytes, such as
  // .debug_info, is kept in the string table after the symbols, and that must be gone as well.
  const std::string text(stamped.begin(), stamped.end());
  EXPECT_EQ(text.find(".debug_"), std::string::npos) << "nor their names";
  // The stripped build measures what should remain; 4096 bytes are allowed on top for the appended
  // section.
  EXPECT_LT(stamped.size(), ReadBytes(WINDOWS_PRINTER_STRIPPED).size() + 4096);
}

// A stamped copy stamped again is the original stamped once: its own
// section is replaced, and it grows no further.
TEST(PeStamp, StampingAgainReplacesTheSectionItAppended) {
  for (const auto& program : kPrograms) {
    SCOPED_TRACE(program.what);
    const Bytes original = ReadBytes(program.path);
    // Starts with a torrent far longer than those that follow, so bytes or sizes left over from an
    // earlier stamp would show in the comparison.
    Bytes copy = Stamped(original, std::string(5000, 'a'));
    for (const std::string torrent : {"small", "", "last"}) copy = Stamped(copy, torrent);
    // Comparing whole files also covers the header fields: a size added up again at each stamp, or
    // a second renamed section, would make them differ.
    EXPECT_EQ(copy, Stamped(original, "last"));
  }
}

// Each way an image is out of place or cannot take a stamp is refused with
// its reason, never read past.
TEST(PeStamp, RefusesAnImageItCannotStamp) {
  const Bytes original = ReadBytes(WINDOWS_PRINTER_STRIPPED);
  const size_t optional = OptionalHeader(original);
  const pe::Image image = pe::ReadImage(original);
  const size_t sections = image.sections.size();
  // File offset of the resource tree's root, whose header takes 16 bytes. The first entry's offset
  // field is thus at tree + 20; a high bit there means a subdirectory, counted from the root, so
  // 0x80000000 points the root back at itself.
  const size_t tree = image.At(image.Directory(pe::kResourceDirectory).address, 16).data() - image.file.data();
  using Change = std::function<void(Bytes&)>;
  const auto put = [](size_t offset, uint32_t value) -> Change {
    // Captures by value, because the change runs after put has returned and its parameters are
    // gone.
    return [=](Bytes& file) { pe::Put(file, offset, value, 4); };
  };
  const auto name = [&original](size_t section, const std::string& text) -> Change {
    return [=, &original](Bytes& file) {
      // Clears the whole 8-byte field first, so a shorter name leaves no tail of the old one. The
      // text may be at most 8 bytes; ".debug_x" fills the field exactly, with no terminating zero.
      std::fill_n(file.begin() + ptrdiff_t(SectionHeader(original, section)), 8, 0);
      std::copy(text.begin(), text.end(), file.begin() + ptrdiff_t(SectionHeader(original, section)));
    };
  };
  const struct {
    const char* what;
    // Offsets before the optional header reach back into the file header: optional - 18 is the
    // number of sections and optional - 4 the optional header's length. A length of 90 is less
    // than the 96 bytes PE32 has before its directories.
    Change change;
    // Only a part of the expected message, but enough to tell a refusal for the intended reason
    // from one for another.
    const char* reason;
  } cases[] = {
      {"not MZ", [](Bytes& file) { file[0] = 'X'; }, "not a Windows program (no PE headers)"},
      {"its PE header past the end", put(0x3c, uint32_t(original.size())), "no PE headers"},
      {"a PE32 header cut short", [&](Bytes& file) { pe::Put(file, optional, 0x10b, 2); pe::Put(file, optional - 4, 90, 2); },
       "its optional header is cut short"},
      {"an optional header of no known kind", [&](Bytes& file) { pe::Put(file, optional, 0x107, 2); }, "no known kind"},
      {"a file alignment of 3", put(optional + 36, 3), "alignment is not a power of two"},
      {"a file alignment of 128 KiB", put(optional + 36, 0x20000), "of at most 64 KiB for the file"},
      {"a section table past the end", [&](Bytes& file) { pe::Put(file, optional - 18, 0xffff, 2); },
       "its section table is cut short"},
      {"a section past the end", put(SectionHeader(original, 0) + 20, uint32_t(original.size())),
       "lies past the end of the file"},
      {"signed", put(DirectoryField(original, 4) + 4, 16), "it is signed"},
      {"no header room", put(optional + 60, uint32_t(SectionHeader(original, sections))),
       "no room for another section header"},
      {"header room in use", [&](Bytes& file) { file[SectionHeader(original, sections) + 39] = 1; },
       "no room for another section header"},
      {"no resource directory", put(DirectoryField(original, 2), 0), "it carries no resources"},
      {"resources in no section", put(DirectoryField(original, 2), 0x7fff0000), "lies in no section of the file"},
      {"a resource tree cut short", put(DirectoryField(original, 2) + 4, 20), "its resource tree points past its end"},
      {"a resource tree that loops", put(tree + 20, 0x80000000),
       "not three levels deep"},
      {"a section named in a symbol table it lacks", name(0, "/4"), "is named in its symbol table, which a stamp drops"},
      {"a debugging section before others", name(0, ".debug_x"), "its debugging section .debug_x is followed by others"},
      {"a debugging section the loader reads", name(sections - 1, ".debug_x"),
       "its data directory 5 lies in its debugging section .debug_x"},
      {"data after its sections", [](Bytes& file) { file.insert(file.end(), 512, 'x'); },
       "carries data after its sections (at offset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that changes do not add up.
    Bytes file = original;
    c.change(file);
    try {
      // Both calls stand inside the try, as the refusal may come from reading the resources or
      // from writing them.
      pe::WithResources(file, pe::StampableResources(file));
      ADD_FAILURE() << "stamped";
    } catch (const pe::ImageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

// What a Windows program says it is: the product its version record names,
// read with every length checked.
TEST(PeStamp, ReadsTheProductAVersionRecordNames) {
  const auto resourcesOf = [](const char* path) { return pe::StampableResources(ReadBytes(path)); };
  EXPECT_EQ(ProductName(resourcesOf(WINDOWS_PRINTER)), "Quillow");
  EXPECT_EQ(ProductName(resourcesOf(OTHER_WINDOWS_PROGRAM)), "Other Editor");
  std::vector<ResourceEntry> entries = resourcesOf(WINDOWS_PRINTER);
  const auto version = std::find_if(entries.begin(), entries.end(),
                                    [](const ResourceEntry& entry) { return entry.type == ResourceName::Integer(16); });
  ASSERT_NE(version, entries.end());
  // A copy, because the loop overwrites the entry's own data at each step.
  const Bytes record = version->data;
  // Tries each proper prefix, from no bytes to one short of the full record, so losing even the
  // last byte must give no product rather than a partial one.
  for (size_t cut = 0; cut < record.size(); ++cut) {
    SCOPED_TRACE(cut);
    version->data.assign(record.begin(), record.begin() + ptrdiff_t(cut));
    EXPECT_EQ(ProductName(entries), std::nullopt);
  }
  entries.erase(version);
  EXPECT_EQ(ProductName(entries), std::nullopt) << "no version record";
}

TEST(PeStamp, RefusesAProgramCutShortWhereverItIsCut) {
  const Bytes original = ReadBytes(WINDOWS_PRINTER);
  const pe::Image image = pe::ReadImage(original);
  size_t end = 0;  // of the sections' data; the symbol table after it is not read
  // Takes the furthest end over all sections, without assuming that the last one listed lies last
  // in the file.
  for (const pe::Section& section : image.sections) end = std::max<size_t>(end, section.rawOffset + section.rawSize);
  // Cuts around the 64-byte DOS header: 62 and 63 split the 4-byte field at 0x3c, while 64 keeps
  // it whole but leaves nothing where it points.
  std::vector<size_t> cuts{0, 1, 63, 64, 0x3c + 2};
  // Steps finely through the start of the file, where the headers are, then coarsely to keep the
  // number of parses down: 66, 73 and so on to 4098, then 5095. Each cut stays below end, so some
  // section data is always missing.
  for (size_t cut = 66; cut < end; cut += cut < 4096 ? 7 : 997) cuts.push_back(cut);
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const Bytes file(original.begin(), original.begin() + ptrdiff_t(cut));
    // Reading alone must throw, before anything is written.
    EXPECT_THROW(pe::StampableResources(file), pe::ImageError);
  }
}

}  // namespace
