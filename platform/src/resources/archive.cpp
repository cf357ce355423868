/*
 * Writes and reads the list of resources appended to an executable. WriteArchive lays out the
 * entries and ends with a trailer that tells the archive's length. ReadFileArchive works backwards
 * from the end of the file: the trailer gives the length, the length gives the start, and
 * ParseArchive then checks and decodes that block. Writer and Reader must agree on field order and
 * widths, so a change to one needs the same change in the other.
 */
#include "archive.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace resources {
namespace {

constexpr char kMagic[8] = {'Q', 'R', 'E', 'S', 'A', 'R', 'C', '1'};
constexpr uint8_t kIntegerName = 0;
constexpr uint8_t kStringName = 1;

// Independent of the locale; bytes outside A to Z pass unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

class Writer {
 public:
  void Put(uint64_t value, int bytes) {
    // Lowest byte first whatever the host's byte order: 0x0102 in two bytes is stored as 02 01.
    for (int i = 0; i < bytes; ++i) out_.push_back(uint8_t(value >> (8 * i)));
  }
  void PutBytes(std::span<const uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  void PutName(const ResourceName& name) {
    Put(name.isInteger ? kIntegerName : kStringName, 1);
    if (name.isInteger) return Put(name.id, 2);
    Put(name.text.size(), 2);
    PutBytes({reinterpret_cast<const uint8_t*>(name.text.data()), name.text.size()});
  }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

// Every read is bounds-checked: a damaged archive only ever makes ok() false.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return pos_ == in_.size(); }
  uint64_t Get(int bytes) {
    // After a failed read the field is empty and the value 0, so callers may read on and check
    // ok() once at the end.
    auto field = Take(bytes);
    uint64_t value = 0;
    for (size_t i = 0; i < field.size(); ++i) value |= uint64_t(field[i]) << (8 * i);
    return value;
  }
  std::span<const uint8_t> Take(size_t count) {
    // Compared with the bytes left, because pos_ + count could overflow for a huge count; pos_
    // never passes the size, so the subtraction cannot wrap. Once a read has failed, later ones
    // fail too.
    if (!ok_ || count > in_.size() - pos_) {
      ok_ = false;
      return {};
    }
    pos_ += count;
    return in_.subspan(pos_ - count, count);
  }
  ResourceName GetName() {
    uint64_t kind = Get(1);
    if (kind == kIntegerName) return ResourceName::Integer(uint16_t(Get(2)));
    // With ok_ cleared, the reads below return nothing, and the name comes out empty.
    if (kind != kStringName) ok_ = false;
    auto text = Take(Get(2));
    return ResourceName::String({text.begin(), text.end()});
  }

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The archive's length from its trailer, when the trailer is intact and the
// length fits in a file of `fileSize` bytes.
std::optional<uint64_t> ArchiveLength(std::span<const uint8_t> trailer, uint64_t fileSize) {
  if (trailer.size() != kTrailerSize || std::memcmp(trailer.data() + 8, kMagic, 8) != 0) return std::nullopt;
  uint64_t length = Reader(trailer).Get(8);
  // The smallest archive is 20 bytes: an entry count of zero and the trailer.
  if (length < kTrailerSize + 4 || length > fileSize) return std::nullopt;
  return length;
}

}  // namespace

bool ResourceName::operator==(const ResourceName& other) const {
  if (isInteger != other.isInteger) return false;
  if (isInteger) return id == other.id;
  // Both sides are lowered while comparing, so "Icon" equals "ICON" and the stored spelling stays
  // as it was.
  return std::ranges::equal(text, other.text, {}, LowerAscii, LowerAscii);
}

std::vector<uint8_t> WriteArchive(const std::vector<ResourceEntry>& entries) {
  Writer writer;
  writer.Put(entries.size(), 4);
  for (const ResourceEntry& entry : entries) {
    writer.PutName(entry.type);
    writer.PutName(entry.name);
    writer.Put(entry.language, 2);
    writer.Put(entry.data.size(), 4);
    writer.PutBytes(entry.data);
  }
  std::vector<uint8_t> archive = writer.Take();
  Writer trailer;
  // The length counts the trailer itself, so a reader finds the archive's start by subtracting it
  // from the file size.
  trailer.Put(archive.size() + kTrailerSize, 8);
  trailer.PutBytes({reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic});
  std::vector<uint8_t> tail = trailer.Take();
  archive.insert(archive.end(), tail.begin(), tail.end());
  return archive;
}

std::optional<std::vector<ResourceEntry>> ParseArchive(std::span<const uint8_t> archive) {
  if (archive.size() < kTrailerSize) return std::nullopt;
  auto trailer = archive.last(kTrailerSize);
  // An empty optional is unequal to any size, so this one test rejects both a bad trailer and a
  // length that differs from the span's.
  if (ArchiveLength(trailer, archive.size()) != archive.size()) return std::nullopt;
  Reader reader(archive.first(archive.size() - kTrailerSize));
  uint64_t count = reader.Get(4);
  std::vector<ResourceEntry> entries;
  // Checking ok() in the loop stops a damaged, huge count at the first read past the end.
  for (uint64_t i = 0; i < count && reader.ok(); ++i) {
    ResourceEntry entry;
    entry.type = reader.GetName();
    entry.name = reader.GetName();
    entry.language = uint16_t(reader.Get(2));
    auto data = reader.Take(reader.Get(4));
    entry.data.assign(data.begin(), data.end());
    entries.push_back(std::move(entry));
  }
  // Bytes left over after the last entry also make the archive invalid.
  if (!reader.ok() || !reader.AtEnd()) return std::nullopt;
  return entries;
}

std::optional<FileArchive> ReadFileArchive(const std::filesystem::path& file) {
  // Opened at the end, so that tellg gives the file size.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  uint64_t fileSize = uint64_t(in.tellg());
  // Keeps the unsigned subtraction below from wrapping.
  if (fileSize < kTrailerSize) return std::nullopt;
  std::vector<uint8_t> trailer(kTrailerSize);
  in.seekg(std::streamoff(fileSize - kTrailerSize));
  if (!in.read(reinterpret_cast<char*>(trailer.data()), kTrailerSize)) return std::nullopt;
  auto length = ArchiveLength(trailer, fileSize);
  if (!length) return std::nullopt;
  // ArchiveLength has limited the length to the file size, which bounds this allocation and the
  // seek below.
  std::vector<uint8_t> archive(*length);
  in.seekg(std::streamoff(fileSize - *length));
  if (!in.read(reinterpret_cast<char*>(archive.data()), std::streamsize(*length))) return std::nullopt;
  auto entries = ParseArchive(archive);
  if (!entries) return std::nullopt;
  return FileArchive{fileSize - *length, std::move(*entries)};
}

}  // namespace resources
