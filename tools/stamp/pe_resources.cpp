/*
 * Turns an image's resource tree into a flat list of entries, each with type, name, language and
 * data, and turns such a list back into the bytes of a resource section. Reading recurses through
 * the three levels and limits both the entries visited and the bytes copied, so a malformed tree
 * ends in an ImageError. Writing sorts the entries into nested maps, works out where each part
 * goes, then fills the parts in the same order. Directories and names are located by offsets from
 * the section's start but data by RVA, so a written section is valid at the address it was made
 * for.
 */
#include "pe_resources.h"

#include <algorithm>
#include <map>

#include "little_endian.h"

namespace pe {
namespace {

using resources::ResourceEntry;
using resources::ResourceName;

constexpr uint32_t kSubdirectory = 0x80000000;  // in an entry's offset; in its name: a string
constexpr size_t kDirectoryHeaderSize = 16, kEntrySize = 8, kDataEntrySize = 16;
constexpr int kLevels = 3;  // type, name, language

// A UTF-16 code unit as UTF-8 (one unit at a time, surrogates included).
void AppendUnit(std::string& text, uint32_t unit) {
  // Takes one to three bytes by the unit's size: 0x20ac becomes e2 82 ac. A surrogate pair becomes
  // two groups of three bytes, which is not standard UTF-8 but lets Units restore both units
  // exactly.
  if (unit < 0x80) {
    text += char(unit);
  } else if (unit < 0x800) {
    text += char(0xc0 | (unit >> 6));
    text += char(0x80 | (unit & 0x3f));
  } else {
    text += char(0xe0 | (unit >> 12));
    text += char(0x80 | ((unit >> 6) & 0x3f));
    text += char(0x80 | (unit & 0x3f));
  }
}

// The code units AppendUnit wrote; other bytes stand for themselves.
std::u16string Units(const std::string& text) {
  std::u16string units;
  for (size_t i = 0; i < text.size();) {
    // Past the end this gives 0, which is no continuation byte, so a sequence cut short falls
    // through to the single-byte case.
    const auto byte = [&](size_t at) { return uint8_t(at < text.size() ? text[at] : 0); };
    const uint8_t lead = byte(i);
    if (lead >= 0xe0 && (byte(i + 1) & 0xc0) == 0x80 && (byte(i + 2) & 0xc0) == 0x80) {
      units += char16_t(((lead & 0x0f) << 12) | ((byte(i + 1) & 0x3f) << 6) | (byte(i + 2) & 0x3f));
      i += 3;
    } else if (lead >= 0xc0 && (byte(i + 1) & 0xc0) == 0x80) {
      units += char16_t(((lead & 0x1f) << 6) | (byte(i + 1) & 0x3f));
      i += 2;
    } else {
      // A stray byte becomes the unit of the same value, so 0xe9 followed by "a" reads as U+00E9
      // and then "a".
      units += char16_t(lead);
      i += 1;
    }
  }
  return units;
}

// Good for one Read, which moves the entries out. It keeps a reference to the image, which must
// outlive it.
class TreeReader {
 public:
  TreeReader(const Image& image, DataDirectory root) : image_(image), root_(root) {}

  std::vector<ResourceEntry> Read() {
    ReadDirectory(0, 0, {});
    return std::move(entries_);
  }

 private:
  // `size` bytes at `offset` from the tree's start, within the directory's extent.
  std::span<const uint8_t> Bytes(uint64_t offset, uint64_t size) const {
    // Written as a subtraction so that it cannot overflow. It also keeps both values within 32
    // bits for the casts below, after which At checks that the file really holds the bytes.
    if (offset > root_.size || size > root_.size - offset) {
      throw ImageError("its resource tree points past its end");
    }
    return image_.At(root_.address + uint32_t(offset), uint32_t(size));
  }

  ResourceName Name(uint32_t field) {
    if (!(field & kSubdirectory)) return ResourceName::Integer(uint16_t(field));
    const uint32_t offset = field & ~kSubdirectory;
    // The length counts UTF-16 units, not bytes, and no terminating zero follows them.
    const uint32_t length = Get(Bytes(offset, 2), 0, 2);
    std::span<const uint8_t> units = Bytes(offset + 2, uint64_t(length) * 2);
    // Charged before the string is built, so that many entries pointing at one long name run into
    // the limit early.
    Copy(units.size());
    std::string text;
    for (uint32_t i = 0; i < length; ++i) AppendUnit(text, Get(units, 2 * i, 2));
    return ResourceName::String(std::move(text));
  }

  // The directory at `offset`, at `level` of the tree; `path` names its place.
  void ReadDirectory(uint32_t offset, int level, std::vector<ResourceName> path) {
    std::span<const uint8_t> header = Bytes(offset, kDirectoryHeaderSize);
    // Named entries and ids are counted apart but stored in one run, so the sum covers both.
    const uint32_t count = Get(header, 12, 2) + Get(header, 14, 2);
    std::span<const uint8_t> entries = Bytes(uint64_t(offset) + kDirectoryHeaderSize, uint64_t(count) * kEntrySize);
    // Each entry of a tree is its own 8 bytes: one read more than once is a
    // loop or a tree of few bytes that would make millions of resources.
    entriesRead_ += count;
    // A tree of 4096 bytes has room for at most 512 entries, so going beyond that proves that some
    // were read twice.
    if (entriesRead_ * kEntrySize > root_.size) throw ImageError("its resource tree refers to its parts more than once");
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t nameField = Get(entries, kEntrySize * i, 4), target = Get(entries, kEntrySize * i + 4, 4);
      const bool leaf = level == kLevels - 1;
      // The subdirectory bit must be set on the first two levels and clear on the third. This also
      // bounds the recursion, whatever offsets the tree holds.
      if (leaf == bool(target & kSubdirectory)) throw ImageError("its resource tree is not three levels deep");
      // The path grows by one name per level, so ReadData always receives exactly type, name and
      // language.
      path.push_back(Name(nameField));
      if (leaf) ReadData(target, path);
      else ReadDirectory(target & ~kSubdirectory, level + 1, path);
      path.pop_back();
    }
  }

  void ReadData(uint32_t offset, const std::vector<ResourceName>& path) {
    std::span<const uint8_t> entry = Bytes(offset, kDataEntrySize);
    const uint32_t size = Get(entry, 4, 4);
    Copy(size);
    if (path[2].isInteger == false) throw ImageError("its resource tree names a language by a string");
    // A data entry holds an RVA, not an offset into the tree, so the data may lie outside the
    // directory's extent and is looked up through the image.
    std::span<const uint8_t> data = image_.At(Get(entry, 0, 4), size);
    entries_.push_back({path[0], path[1], path[2].id, {data.begin(), data.end()}});
  }

  // Entries may share data and names: bounded by the file, a tree of a few
  // bytes cannot make copies of gigabytes.
  void Copy(uint64_t size) {
    // Names and data share this one total. Each size is below 2^33 and the total is checked after
    // every step, so it cannot wrap.
    copied_ += size;
    if (copied_ > image_.file.size()) throw ImageError("its resource tree holds more data than the file");
  }

  const Image& image_;
  DataDirectory root_;
  std::vector<ResourceEntry> entries_;
  uint64_t copied_ = 0, entriesRead_ = 0;
};

// Named entries first, in the order of their UTF-16 code units; then ids, ascending.
bool Before(const ResourceName& one, const ResourceName& other) {
  // The writer counts on named entries coming first, as a directory's header gives just the two
  // counts. Names are compared as units, so two texts that decode to the same units are one key.
  if (one.isInteger != other.isInteger) return !one.isInteger;
  return one.isInteger ? one.id < other.id : Units(one.text) < Units(other.text);
}

struct NameOrder {
  bool operator()(const ResourceName& one, const ResourceName& other) const { return Before(one, other); }
};

using Languages = std::vector<const ResourceEntry*>;
using Names = std::map<ResourceName, Languages, NameOrder>;
using Types = std::map<ResourceName, Names, NameOrder>;

// Works in two passes over the same sorted maps: the first fixes the offset of each directory and
// the start of each region, the second writes and moves three cursors along. Both must visit and
// measure things alike, or regions would overlap.
class SectionWriter {
 public:
  SectionWriter(const Types& types, uint32_t address) : types_(types), address_(address) {}

  // Directories (the root, the types', then the names'), data entries,
  // names, and the data, each at a multiple of 8.
  std::vector<uint8_t> Write() {
    // With one type, name and language, all ids, the directories take 0 to 71 (24 bytes each), the
    // data entry 72 to 87, and the data starts at 88.
    uint32_t at = DirectorySize(types_.size());
    std::vector<uint32_t> nameDirectories, languageDirectories;
    size_t leaves = 0, nameBytes = NamesSize(types_);
    for (const auto& [type, names] : types_) {
      nameDirectories.push_back(at);
      at += DirectorySize(names.size());
      nameBytes += NamesSize(names);
    }
    uint64_t dataSize = 0;
    for (const auto& [type, names] : types_) {
      for (const auto& [name, languages] : names) {
        languageDirectories.push_back(at);
        at += DirectorySize(languages.size());
        leaves += languages.size();
        for (const ResourceEntry* entry : languages) dataSize += AlignUp(entry->data.size(), 8);
      }
    }
    nextDataEntry_ = at;
    nextName_ = at + uint32_t(kDataEntrySize * leaves);
    // Names take multiples of 2 bytes, so the data's start has to be rounded up to 8 again.
    nextData_ = uint32_t(AlignUp(nextName_ + nameBytes, 8));
    if (address_ + nextData_ + dataSize > UINT32_MAX / 2) throw ImageError("its resources do not fit in an image");
    // Fills with zeros, which serve as the padding and as the header and data entry fields that
    // are never written.
    out_.resize(nextData_ + dataSize);

    PutHeader(0, types_);
    // `t` counts types and `n` counts names across all types, matching the order in which the
    // first pass stored the offsets.
    size_t t = 0, n = 0;
    for (const auto& [type, names] : types_) {
      PutEntry(0, t, type, nameDirectories[t] | kSubdirectory);
      PutHeader(nameDirectories[t], names);
      size_t i = 0;
      for (const auto& [name, languages] : names) {
        PutEntry(nameDirectories[t], i++, name, languageDirectories[n] | kSubdirectory);
        PutLanguages(languageDirectories[n++], languages);
      }
      ++t;
    }
    return std::move(out_);
  }

 private:
  static uint32_t DirectorySize(size_t count) { return uint32_t(kDirectoryHeaderSize + kEntrySize * count); }

  template <typename Map>
  static size_t NamesSize(const Map& children) {
    size_t size = 0;
    // A string takes a 2-byte length and 2 bytes per unit, so "abc" needs 8; ids take nothing.
    // PutEntry must advance nextName_ by the same amounts.
    for (const auto& child : children) size += child.first.isInteger ? 0 : 2 + 2 * Units(child.first.text).size();
    return size;
  }

  template <typename Map>
  void PutHeader(uint32_t at, const Map& children) {
    const auto named = size_t(std::count_if(children.begin(), children.end(),
                                            [](const auto& child) { return !child.first.isInteger; }));
    Put(out_, at + 12, uint32_t(named), 2);
    Put(out_, at + 14, uint32_t(children.size() - named), 2);
  }

  void PutEntry(uint32_t directory, size_t index, const ResourceName& name, uint32_t target) {
    const uint32_t entry = directory + uint32_t(kDirectoryHeaderSize + kEntrySize * index);
    if (name.isInteger) {
      Put(out_, entry, name.id, 4);
    } else {
      const std::u16string units = Units(name.text);
      // Each use of a name writes its own copy, as NamesSize counted it; equal names are not
      // shared.
      Put(out_, entry, nextName_ | kSubdirectory, 4);
      Put(out_, nextName_, uint32_t(units.size()), 2);
      for (size_t i = 0; i < units.size(); ++i) Put(out_, nextName_ + 2 + 2 * i, units[i], 2);
      nextName_ += uint32_t(2 + 2 * units.size());
    }
    Put(out_, entry + 4, target, 4);
  }

  // A language directory, its data entries and their data.
  void PutLanguages(uint32_t at, const Languages& languages) {
    // Languages are always ids, so the count of named entries stays 0.
    Put(out_, at + 14, uint32_t(languages.size()), 2);
    for (size_t i = 0; i < languages.size(); ++i) {
      const ResourceEntry& resource = *languages[i];
      PutEntry(at, i, ResourceName::Integer(resource.language), nextDataEntry_);
      // Data at offset 0x58 of a section made for 0x7000 gets the RVA 0x7058.
      Put(out_, nextDataEntry_, address_ + nextData_, 4);
      Put(out_, nextDataEntry_ + 4, uint32_t(resource.data.size()), 4);
      std::copy(resource.data.begin(), resource.data.end(), out_.begin() + nextData_);
      // The same rounding as in the first pass, so the last blob ends exactly where out_ does.
      nextData_ = uint32_t(AlignUp(nextData_ + resource.data.size(), 8));
      nextDataEntry_ += kDataEntrySize;
    }
  }

  const Types& types_;
  uint32_t address_;
  std::vector<uint8_t> out_;
  uint32_t nextDataEntry_ = 0, nextName_ = 0, nextData_ = 0;
};

}  // namespace

std::vector<ResourceEntry> ReadResources(const Image& image) {
  const DataDirectory root = image.Directory(kResourceDirectory);
  // Directory gives zeros for a directory the headers lack, so such an image yields an empty list,
  // not an error.
  if (root.address == 0 || root.size == 0) return {};
  return TreeReader(image, root).Read();
}

std::vector<uint8_t> WriteResourceSection(const std::vector<ResourceEntry>& entries, uint32_t address) {
  Types types;
  // The maps hold pointers into `entries`, which therefore must not change until Write returns.
  // Entries with the same type and name keep the order of the list. An empty list gives a bare
  // 16-byte root directory.
  for (const ResourceEntry& entry : entries) types[entry.type][entry.name].push_back(&entry);
  return SectionWriter(types, address).Write();
}

}  // namespace pe
