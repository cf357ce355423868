// The resource tree of a PE image (type, name, language, data), read from
// the image and written as a resource section of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "archive.h"
#include "pe_image.h"

namespace pe {

// Every resource of the image, in its tree's order; none when it has no
// resource directory. Names are kept as UTF-16 code units written one by
// one as UTF-8, so that any name is written back as it was. Throws
// ImageError when the tree is out of place.
std::vector<resources::ResourceEntry> ReadResources(const Image& image);

// The resource section of `entries` for the RVA `address`: directories,
// data entries, names and data, each directory's named entries first.
std::vector<uint8_t> WriteResourceSection(const std::vector<resources::ResourceEntry>& entries, uint32_t address);

}  // namespace pe
