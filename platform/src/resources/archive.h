// The resource archive: the resources of an executable, appended to the end of
// its file. Layout (little-endian):
//   u32 entry count, then per entry: type name, resource name, u16 language,
//   u32 size, the bytes;
//   trailer: u64 length of the whole archive (trailer included), 8-byte magic.
// A name is u8 0 + u16 integer id, or u8 1 + u16 length + its characters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace resources {

struct ResourceName {
  bool isInteger = true;
  uint16_t id = 0;
  std::string text;

  static ResourceName Integer(uint16_t id) { return {true, id, {}}; }
  static ResourceName String(std::string text) { return {false, 0, std::move(text)}; }
  // Integer ids equal; strings equal ignoring ASCII case, as resource names are.
  bool operator==(const ResourceName& other) const;
};

struct ResourceEntry {
  ResourceName type;
  ResourceName name;
  uint16_t language = 0;
  std::vector<uint8_t> data;
};

constexpr size_t kTrailerSize = 16;

std::vector<uint8_t> WriteArchive(const std::vector<ResourceEntry>& entries);

// The whole archive, trailer included; nullopt when anything is out of place.
std::optional<std::vector<ResourceEntry>> ParseArchive(std::span<const uint8_t> archive);

struct FileArchive {
  uint64_t programSize = 0;  // the bytes before the archive
  std::vector<ResourceEntry> entries;
};

// The archive at the end of a file; nullopt when the file cannot be read or
// carries no intact archive.
std::optional<FileArchive> ReadFileArchive(const std::filesystem::path& file);

}  // namespace resources
