/*
 * Reads the headers of a PE image into an Image of file offsets and section records, and rebuilds
 * the file with its resources in an appended last section. ReadImage checks the headers and
 * section extents against the file's size, and the later code slices the file on the strength of
 * those checks. KeptSections decides which sections survive, and the address, the new header's
 * place and the output all follow from it, so they agree. A caller reads the image, asks
 * NextSectionAddress for an RVA, builds the resource bytes for it and passes them to
 * WithResourceSection, which runs CheckStampable itself.
 */
#include "pe_image.h"

#include <algorithm>
#include <cstring>

#include "little_endian.h"

namespace pe {
namespace {

constexpr size_t kDosHeaderSize = 64;
constexpr size_t kFileHeaderSize = 20;  // after "PE\0\0"
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kSymbolSize = 18;
constexpr uint32_t kPe32 = 0x10b, kPe32Plus = 0x20b;
// Offsets in the optional header, the same in PE32 and PE32+.
constexpr size_t kSizeOfInitializedData = 8, kSectionAlignment = 32, kFileAlignment = 36, kSizeOfImage = 56,
                 kSizeOfHeaders = 60, kCheckSum = 64;
constexpr uint32_t kLargestFileAlignment = 0x10000;
// Initialised data, readable.
constexpr uint32_t kDataSection = 0x00000040 | 0x40000000;

// The four bytes at 0x3c are the last of the 64-byte DOS header, so the file must be known to hold
// that much before this is called.
size_t PeHeader(std::span<const uint8_t> file) { return Get(file, 0x3c, 4); }

// A power of two has a single bit set, and subtracting one clears it: 0x1000 & 0x0fff is 0, while
// 0x1800 & 0x17ff leaves 0x1000. Zero would pass the bit test, hence its own check.
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Whether `size` bytes at `offset` lie within `total`.
bool Within(uint64_t offset, uint64_t size, uint64_t total) { return offset <= total && size <= total - offset; }

// The string table after the symbol table, its size field included; none
// when it is missing or cut short.
std::span<const uint8_t> StringTable(const Image& image) {
  // Computed in 64 bits: a symbol count near 2^32 times 18 would wrap in 32 bits and could land
  // back inside the file.
  const uint64_t at = image.symbolTable + uint64_t(image.symbolCount) * kSymbolSize;
  if (image.symbolTable == 0 || !Within(at, 4, image.file.size())) return {};
  const uint32_t size = Get(image.file, at, 4);
  // The size counts its own four bytes, so a smaller value is malformed.
  if (size < 4 || !Within(at, size, image.file.size())) return {};
  return image.file.subspan(at, size);
}

// A name longer than 8 bytes is "/N" in the header: the string at offset N
// of the string table. Kept as "/N" when there is no such string.
std::string LongName(const std::string& name, std::span<const uint8_t> strings) {
  if (name.size() < 2 || name[0] != '/' || name.find_first_not_of("0123456789", 1) != std::string::npos) return name;
  const size_t offset = std::stoul(name.substr(1));  // 7 digits at most
  // Clamped so that the iterator stays valid for an offset past the table, or for an empty table.
  // The search then ends at strings.end() and the name is returned as it was.
  const auto begin = strings.begin() + ptrdiff_t(std::min(offset, strings.size()));
  const auto end = std::find(begin, strings.end(), 0);
  // Offsets below 4 point into the table's size field, and reaching the end means the string has
  // no terminating zero.
  if (offset < 4 || end == strings.end()) return name;
  return {begin, end};
}

Section ReadSection(std::span<const uint8_t> header, std::span<const uint8_t> strings) {
  Section section;
  // A name of exactly 8 bytes has no terminating zero in the header. Copying all 8 into a string
  // supplies one, so that strlen below stops in time and cuts the padding off shorter names.
  section.name.assign(reinterpret_cast<const char*>(header.data()), 8);
  section.name = LongName(section.name.substr(0, std::strlen(section.name.c_str())), strings);
  section.virtualSize = Get(header, 8, 4);
  section.virtualAddress = Get(header, 12, 4);
  section.rawSize = Get(header, 16, 4);
  section.rawOffset = Get(header, 20, 4);
  section.characteristics = Get(header, 36, 4);
  return section;
}

// Whether the last section is one a previous stamp appended.
bool HasPreviousStamp(const Image& image) {
  // Both marks are needed: a program never stamped may well have .rsrc as its last section, and
  // taking that for a stamp would drop its own resources.
  const auto& sections = image.sections;
  return !sections.empty() && sections.back().name == kResourceSection &&
         std::any_of(sections.begin(), sections.end(),
                     [](const Section& section) { return section.name == kSupersededSection; });
}

// Such names are longer than 8 bytes as a rule, so this depends on LongName having resolved them.
// One left as "/N" is not recognised and counts as an ordinary section.
bool IsDebugging(const Section& section) { return section.name.starts_with(".debug_"); }

// The sections a stamp keeps: all but one a previous stamp appended, and
// the debugging sections that end the table.
std::vector<Section> KeptSections(const Image& image) {
  // Sections are removed from the back alone, so the result is a prefix of image.sections. Other
  // functions rely on this: index i means the same header in both lists, and the dropped sections
  // are those from kept.size() on. With .text, .rsrc and .debug_info, the first two are kept.
  std::vector<Section> kept = image.sections;
  if (HasPreviousStamp(image)) kept.pop_back();
  while (!kept.empty() && IsDebugging(kept.back())) kept.pop_back();
  return kept;
}

// Where the headers and the data of the kept sections end in the file.
uint64_t KeptEnd(const Image& image, const std::vector<Section>& kept) {
  // Counts the whole old table, dropped headers included, because WithResourceSection clears those
  // headers in its copy and they must lie within it. The result is never past the end of the file:
  // sizeOfHeaders is clamped here, and ReadImage has checked the table and the sections.
  const uint64_t table = image.sectionTable + kSectionHeaderSize * image.sections.size();
  uint64_t end = std::max<uint64_t>(table, std::min<uint64_t>(image.sizeOfHeaders, image.file.size()));
  for (const Section& section : kept) end = std::max<uint64_t>(end, uint64_t(section.rawOffset) + section.rawSize);
  return end;
}

// Throws when the loader would look into a dropped section, or when what
// follows the kept sections in the file is more than the dropped sections,
// the symbol and string tables and zeros between them.
void CheckDroppedSections(const Image& image, const std::vector<Section>& kept) {
  for (uint32_t i = 0; i < image.directoryCount; ++i) {
    const DataDirectory directory = image.Directory(i);
    // The stamp writes the resource directory anew; the certificates' is a file offset.
    if (i == kResourceDirectory || i == kCertificateDirectory || directory.size == 0) continue;
    for (size_t s = kept.size(); s < image.sections.size(); ++s) {
      const Section& section = image.sections[s];
      // Comparing the distance from the section's start avoids the overflow that address plus size
      // could have in 32 bits. The larger of the two sizes is used, as either may exceed the
      // other.
      if (directory.address >= section.virtualAddress &&
          directory.address - section.virtualAddress < std::max(section.virtualSize, section.rawSize)) {
        throw ImageError("its data directory " + std::to_string(i) + " lies in its debugging section " + section.name);
      }
    }
  }
  const uint64_t end = KeptEnd(image, kept);
  // A scratch copy of what would be lost. Whatever is known to be disposable is zeroed in it, and
  // a byte still set at the end is data nobody accounted for.
  std::vector<uint8_t> tail(image.file.begin() + ptrdiff_t(end), image.file.end());
  // Offsets here are file offsets, so `end` is subtracted to index the tail: with end at 0x600, a
  // section of 0x200 bytes at 0x800 clears tail bytes 0x200 to 0x3ff. Callers pass ranges already
  // checked against the file, which keeps offset - end within the tail.
  const auto clear = [&](uint64_t offset, uint64_t size, const std::string& what) {
    if (size == 0) return;
    if (offset < end) throw ImageError(what + " lies among the sections it keeps, where a stamp cannot drop it");
    std::fill_n(tail.begin() + ptrdiff_t(offset - end), std::min<uint64_t>(size, tail.size() - (offset - end)), 0);
  };
  for (size_t i = kept.size(); i < image.sections.size(); ++i) {
    clear(image.sections[i].rawOffset, image.sections[i].rawSize, "its section " + image.sections[i].name);
  }
  if (Within(image.symbolTable, uint64_t(image.symbolCount) * kSymbolSize, image.file.size())) {
    clear(image.symbolTable, uint64_t(image.symbolCount) * kSymbolSize, "its symbol table");
    // StringTable returns a part of image.file, so the difference of the two pointers is its file
    // offset.
    if (const std::span<const uint8_t> strings = StringTable(image); !strings.empty()) {
      clear(uint64_t(strings.data() - image.file.data()), strings.size(), "its string table");
    }
  }
  const auto data = std::find_if(tail.begin(), tail.end(), [](uint8_t byte) { return byte != 0; });
  if (data != tail.end()) {
    throw ImageError("it carries data after its sections (at offset " + std::to_string(end + (data - tail.begin())) +
                     ") that is neither debugging information nor its symbol table; a stamp would lose it");
  }
}

// Clears the whole field first so that no bytes of a longer old name remain. ".oldrsrc" fills all
// 8 bytes and so has no terminating zero.
void PutName(std::span<uint8_t> header, const char* name) {
  std::fill_n(header.begin(), 8, 0);
  std::memcpy(header.data(), name, std::min<size_t>(8, std::strlen(name)));
}

// Where the image ends in memory, past `sections`.
uint64_t ImageEnd(const Image& image, const std::vector<Section>& sections) {
  // Starting from the headers gives a usable address even when no section is left. A section whose
  // virtual size is 0 takes up its raw size instead. One at 0x5000 with size 0x1234 ends at
  // 0x6234, which an alignment of 0x1000 rounds up to 0x7000.
  uint64_t end = image.sizeOfHeaders;
  for (const Section& section : sections) {
    const uint32_t size = section.virtualSize ? section.virtualSize : section.rawSize;
    end = std::max(end, uint64_t(section.virtualAddress) + size);
  }
  return AlignUp(end, image.sectionAlignment);
}

}  // namespace

DataDirectory Image::Directory(uint32_t index) const {
  // A directory the headers do not have reads as address 0 and size 0, so callers can treat
  // missing and empty alike. ReadImage limits directoryCount to what the optional header holds,
  // which keeps the reads below inside the file.
  if (index >= directoryCount) return {};
  return {Get(file, directories + 8 * index, 4), Get(file, directories + 8 * index + 4, 4)};
}

std::span<const uint8_t> Image::At(uint32_t rva, uint32_t size) const {
  for (const Section& section : sections) {
    // The loader maps no more of the file's data than the section's size in memory.
    const uint32_t mapped = section.virtualSize ? std::min(section.virtualSize, section.rawSize) : section.rawSize;
    // The whole range must lie in one section's mapped data. For a section at RVA 0x2000 with raw
    // offset 0x800, RVA 0x2010 is found at file offset 0x810.
    if (rva >= section.virtualAddress && Within(rva - section.virtualAddress, size, mapped)) {
      return file.subspan(section.rawOffset + (rva - section.virtualAddress), size);
    }
  }
  throw ImageError("its data at RVA " + std::to_string(rva) + " (" + std::to_string(size) +
                   " bytes) lies in no section of the file");
}

bool LooksLikeImage(std::span<const uint8_t> file) {
  // The size test has to come first, as PeHeader reads up to byte 63.
  if (file.size() < kDosHeaderSize || file[0] != 'M' || file[1] != 'Z') return false;
  const size_t pe = PeHeader(file);
  return Within(pe, 4, file.size()) && std::memcmp(file.data() + pe, "PE\0\0", 4) == 0;
}

Image ReadImage(std::span<const uint8_t> file) {
  if (!LooksLikeImage(file)) throw ImageError("not a Windows program (no PE headers)");
  Image image;
  image.file = file;
  const size_t header = PeHeader(file) + 4;
  if (!Within(header, kFileHeaderSize, file.size())) throw ImageError("its PE header is cut short");
  const uint32_t sectionCount = Get(file, header + 2, 2), optionalSize = Get(file, header + 16, 2);
  image.optionalHeader = header + kFileHeaderSize;
  // The table starts where the declared size of the optional header ends, whatever fields that
  // header is known to have.
  image.sectionTable = image.optionalHeader + optionalSize;
  if (optionalSize < 2 || !Within(image.optionalHeader, optionalSize, file.size())) {
    throw ImageError("its optional header is cut short");
  }
  const uint32_t magic = Get(file, image.optionalHeader, 2);
  if (magic != kPe32 && magic != kPe32Plus) throw ImageError("its optional header is of no known kind");
  // PE32+ has wider address and size fields, which move the directory count from 92 to 108. The
  // fields read below lie at the same offsets in both kinds, before either count, so the size
  // check that follows covers them too.
  const size_t countField = magic == kPe32 ? 92 : 108;
  if (optionalSize < countField + 4) throw ImageError("its optional header is cut short");
  image.directories = image.optionalHeader + countField + 4;
  // The declared count is cut to the directories that fit: a PE32 optional header of 224 bytes has
  // room for (224 - 92 - 4) / 8 = 16.
  image.directoryCount = std::min<uint32_t>(Get(file, image.optionalHeader + countField, 4),
                                            uint32_t((optionalSize - countField - 4) / 8));
  image.sectionAlignment = Get(file, image.optionalHeader + kSectionAlignment, 4);
  image.fileAlignment = Get(file, image.optionalHeader + kFileAlignment, 4);
  image.sizeOfHeaders = Get(file, image.optionalHeader + kSizeOfHeaders, 4);
  if (!IsPowerOfTwo(image.sectionAlignment) || !IsPowerOfTwo(image.fileAlignment) ||
      image.fileAlignment > kLargestFileAlignment) {
    throw ImageError("its section or file alignment is not a power of two (of at most 64 KiB for the file)");
  }
  if (!Within(image.sectionTable, kSectionHeaderSize * sectionCount, file.size())) {
    throw ImageError("its section table is cut short");
  }
  // Stored unchecked, since a bad symbol table does not stop the image from being read.
  // StringTable and CheckDroppedSections test the range before they use it.
  image.symbolTable = Get(file, header + 8, 4);
  image.symbolCount = Get(file, header + 12, 4);
  // Needed before the loop, which resolves "/N" names as it reads each header.
  const std::span<const uint8_t> strings = StringTable(image);
  for (uint32_t i = 0; i < sectionCount; ++i) {
    Section section =
        ReadSection(file.subspan(image.sectionTable + kSectionHeaderSize * i, kSectionHeaderSize), strings);
    // At, KeptEnd and CheckDroppedSections slice the file by these ranges without testing them
    // again.
    if (!Within(section.rawOffset, section.rawSize, file.size())) {
      throw ImageError("its section \"" + section.name + "\" lies past the end of the file (cut short?)");
    }
    image.sections.push_back(std::move(section));
  }
  return image;
}

uint32_t NextSectionAddress(const Image& image) {
  // Measured past the kept sections, so the address space of dropped ones is used again.
  // WithResourceSection makes the same call, which is why resource bytes built for this address
  // match the section they end up in.
  const uint64_t address = ImageEnd(image, KeptSections(image));
  if (address > UINT32_MAX / 2) throw ImageError("its sections leave no room for another");
  return uint32_t(address);
}

// Where the next section header goes: the end of the table of `kept`.
size_t NextHeader(const Image& image, const std::vector<Section>& kept) {
  return image.sectionTable + kSectionHeaderSize * kept.size();
}

void CheckStampable(const Image& image) {
  if (image.Directory(kCertificateDirectory).size != 0) {
    throw ImageError("it is signed (it carries an Authenticode certificate table), and a stamp would break "
                     "the signature: stamp the unsigned program, then sign the copy");
  }
  // The stamp overwrites this directory entry in place and cannot lengthen the optional header to
  // add one.
  if (image.directoryCount <= kResourceDirectory) throw ImageError("its headers have no resource directory");
  // The new header goes where the table ends: that must be free header
  // space, zeros, or the header of the section a previous stamp appended.
  const std::vector<Section> kept = KeptSections(image);
  const size_t header = NextHeader(image, kept);
  // The lowest point the section table must not cross: the end of the headers, the first raw data,
  // or the first section's place in memory, as the headers are mapped in front of it.
  uint64_t room = std::min<uint64_t>(image.sizeOfHeaders, image.file.size());
  for (const Section& section : kept) {
    // A section without data in the file may have a raw offset of 0, which would leave no room at
    // all.
    if (section.rawSize) room = std::min<uint64_t>(room, section.rawOffset);
    room = std::min<uint64_t>(room, section.virtualAddress);
  }
  const auto zeros = [&image](size_t at) {
    return std::all_of(image.file.begin() + ptrdiff_t(at), image.file.begin() + ptrdiff_t(at + kSectionHeaderSize),
                       [](uint8_t byte) { return byte == 0; });
  };
  const bool dropped = kept.size() < image.sections.size();
  // The order matters: the room test proves that the 40 bytes lie in the file before zeros reads
  // them. Five headers from 0x188 end at 0x250, so a sixth ends at 0x278 and fits below 0x400. A
  // dropped header need not be zeros, as it is overwritten. The first test keeps the new count
  // within its 16-bit field.
  if (kept.size() >= UINT16_MAX || header + kSectionHeaderSize > room || !(dropped || zeros(header))) {
    throw ImageError("its headers have no room for another section header");
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    // The trailing ones are already gone from `kept`, so one found here has an ordinary section
    // after it.
    if (IsDebugging(kept[i])) {
      throw ImageError("its debugging section " + kept[i].name + " is followed by others, and a stamp drops "
                       "debugging sections only from the end");
    }
    // Looks at the raw header byte because kept[i].name already holds the resolved name. Without
    // the string table, "/N" would point at nothing.
    if (image.file[image.sectionTable + kSectionHeaderSize * i] == '/') {  // a long name, "/N"
      throw ImageError("its section " + kept[i].name + " is named in its symbol table, which a stamp drops");
    }
  }
  CheckDroppedSections(image, kept);
}

std::vector<uint8_t> WithResourceSection(const Image& image, const std::vector<uint8_t>& resourceSection) {
  CheckStampable(image);
  const std::vector<Section> kept = KeptSections(image);
  // What follows the kept sections, debugging sections, symbols and a
  // previous stamp's section, is dropped, and so are their headers.
  std::vector<uint8_t> out(image.file.begin(), image.file.begin() + ptrdiff_t(KeptEnd(image, kept)));
  const size_t header = NextHeader(image, kept);
  // Clears the headers of dropped sections, from the end of the kept ones to the end of the old
  // table. The range is empty when nothing is dropped.
  std::fill(out.begin() + ptrdiff_t(header), out.begin() + ptrdiff_t(NextHeader(image, image.sections)), 0);
  // The new section's raw size is added to this field further down. Without taking the old one out
  // first, each stamp would make the total grow: replacing 0x400 bytes with 0x600 must add 0x200.
  if (HasPreviousStamp(image)) {
    // The linker counts debugging sections as initialised data, and they are left counted, as strip does.
    const size_t field = image.optionalHeader + kSizeOfInitializedData;
    Put(out, field, Get(out, field, 4) - image.sections.back().rawSize, 4);
  }
  const size_t fileHeader = image.optionalHeader - kFileHeaderSize;
  Put(out, fileHeader + 8, 0, 4);  // no symbol table
  Put(out, fileHeader + 12, 0, 4);

  const uint32_t address = NextSectionAddress(image);
  const uint64_t rawSize = AlignUp(resourceSection.size(), image.fileAlignment);
  const uint64_t rawOffset = AlignUp(out.size(), image.fileAlignment);
  // The sums are 64-bit, so they cannot wrap before the comparison. Past it, the casts to 32 bits
  // below lose nothing.
  if (rawOffset + rawSize > UINT32_MAX || address + rawSize > UINT32_MAX / 2) {
    throw ImageError("a resource section of " + std::to_string(resourceSection.size()) + " bytes does not fit");
  }
  // Pads up to the aligned offset, appends the data, then pads the data to its raw size. With
  // 0x200 alignment, 0x5a10 bytes grow to 0x5c00, and 0x345 bytes of resources take 0x400.
  out.resize(rawOffset);
  out.insert(out.end(), resourceSection.begin(), resourceSection.end());
  out.resize(rawOffset + rawSize);

  // The old resource section keeps its data and address and changes name alone. That name is what
  // HasPreviousStamp looks for next time.
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].name == kResourceSection) {
      PutName(std::span(out).subspan(image.sectionTable + kSectionHeaderSize * i), kSupersededSection);
    }
  }
  PutName(std::span(out).subspan(header), kResourceSection);
  // The size in memory is the exact one, while the raw size at 16 includes the padding. Bytes 24
  // to 35 are not written and are zero, either cleared above or found so by CheckStampable.
  Put(out, header + 8, uint32_t(resourceSection.size()), 4);
  Put(out, header + 12, address, 4);
  Put(out, header + 16, uint32_t(rawSize), 4);
  Put(out, header + 20, uint32_t(rawOffset), 4);
  Put(out, header + 36, kDataSection, 4);

  Put(out, fileHeader + 2, uint32_t(kept.size() + 1), 2);
  const size_t initialised = image.optionalHeader + kSizeOfInitializedData;
  Put(out, initialised, Get(out, initialised, 4) + uint32_t(rawSize), 4);
  // The appended section has the highest address, so its end is the end of the image.
  Put(out, image.optionalHeader + kSizeOfImage,
      uint32_t(AlignUp(uint64_t(address) + resourceSection.size(), image.sectionAlignment)), 4);
  Put(out, image.directories + 8 * kResourceDirectory, address, 4);
  Put(out, image.directories + 8 * kResourceDirectory + 4, uint32_t(resourceSection.size()), 4);
  // Must stay the last write, since the sum covers every header field changed above.
  Put(out, image.optionalHeader + kCheckSum, Checksum(out, image.optionalHeader + kCheckSum), 4);
  return out;
}

// Adds the file up as little-endian 16-bit words, folding the carry back in: 0xffff + 0x0002 =
// 0x10001 becomes 0x0002. With an even checksumOffset the field's own two words are skipped, so
// the value already stored has no effect. The length is added last, unfolded.
uint32_t Checksum(std::span<const uint8_t> file, size_t checksumOffset) {
  uint64_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2) {
    if (i == checksumOffset || i == checksumOffset + 2) continue;
    // In a file of odd length the last byte counts as a word whose high byte is 0.
    sum += file[i] | (i + 1 < file.size() ? uint32_t(file[i + 1]) << 8 : 0);
    sum = (sum & 0xffff) + (sum >> 16);
  }
  sum = (sum & 0xffff) + (sum >> 16);
  return uint32_t(sum + file.size());
}

}  // namespace pe
