/*
 * Reads a program's resources and rebuilds it around a given list; both functions parse the image
 * from the bytes themselves and share no state.
 */
#include "pe_stamp.h"

#include "pe_resources.h"

namespace pe {

std::vector<resources::ResourceEntry> StampableResources(std::span<const uint8_t> file) {
  const Image image = ReadImage(file);
  CheckStampable(image);
  std::vector<resources::ResourceEntry> entries = ReadResources(image);
  if (entries.empty()) throw ImageError("not a Quillow program: it carries no resources");
  return entries;
}

std::vector<uint8_t> WithResources(std::span<const uint8_t> file, const std::vector<resources::ResourceEntry>& entries) {
  const Image image = ReadImage(file);
  // The address goes in first because the section is laid out for that RVA.
  return WithResourceSection(image, WriteResourceSection(entries, NextSectionAddress(image)));
}

}  // namespace pe
