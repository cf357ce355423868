// The layout of a Windows program (a PE image) as quillow-stamp needs it:
// its sections and data directories, read with every field checked, and the
// image written again with its resources in a section of their own.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace pe {

// Why an image cannot be read or stamped, in words.
struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Section {
  std::string name;  // as its header writes it, up to 8 bytes, or the longer one its "/N" names
  uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0, characteristics = 0;
};

struct DataDirectory {
  uint32_t address = 0, size = 0;  // an RVA; the certificate table's is a file offset
};

struct Image {
  std::span<const uint8_t> file;
  size_t optionalHeader = 0;  // file offsets of the optional header,
  size_t directories = 0;     // its data directories
  size_t sectionTable = 0;    // and the section headers
  uint32_t directoryCount = 0, sectionAlignment = 0, fileAlignment = 0, sizeOfHeaders = 0;
  // The COFF symbol table (a file offset) and its entries, followed by the
  // string table that holds section names longer than 8 bytes.
  uint32_t symbolTable = 0, symbolCount = 0;
  std::vector<Section> sections;

  DataDirectory Directory(uint32_t index) const;
  // The `size` bytes at `rva` as the file holds them; throws when no
  // section maps them all from the file.
  std::span<const uint8_t> At(uint32_t rva, uint32_t size) const;
};

constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kCertificateDirectory = 4;
// A stamp appends its resources as the last section, named as tools look for
// them, and renames the section that held them before; stamping again
// replaces the appended one.
constexpr const char* kResourceSection = ".rsrc";
constexpr const char* kSupersededSection = ".oldrsrc";

// Whether the file starts as a PE image does ("MZ", then "PE\0\0" where the
// DOS header points); nothing else is checked.
bool LooksLikeImage(std::span<const uint8_t> file);

// The headers of the image; throws ImageError with the reason when they are
// cut short or out of place. `file` must outlive the result.
Image ReadImage(std::span<const uint8_t> file);

// Throws ImageError when the image cannot take another section: it is
// signed, has no resource directory or no room for another section header;
// or when its debugging information cannot be dropped: its .debug_*
// sections are not its last ones, it names a section it keeps in the symbol
// table, or data other than debugging sections and symbols follows its
// sections in the file.
void CheckStampable(const Image& image);

// The image with `resourceSection` (made for its RVA by a caller given
// NextSectionAddress) as its resources, in a section appended after the
// others, or in place of the one a previous stamp appended; without its
// .debug_* sections and its symbol table, which a downloader has no use
// for. The checksum is computed again. Throws as CheckStampable does.
std::vector<uint8_t> WithResourceSection(const Image& image, const std::vector<uint8_t>& resourceSection);

// The RVA the appended section will have.
uint32_t NextSectionAddress(const Image& image);

// The checksum of the optional header, over `file` as it is.
uint32_t Checksum(std::span<const uint8_t> file, size_t checksumOffset);

}  // namespace pe
