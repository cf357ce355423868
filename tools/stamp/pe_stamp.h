// A Windows program stamped on any system: its resources read from its PE
// image and written back in a section of their own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "archive.h"
#include "pe_image.h"

namespace pe {

// The resources of a Windows program that can be stamped; throws ImageError
// with the reason when it cannot: no PE image, one cut short or out of
// place, signed, without room for another section, or without resources.
std::vector<resources::ResourceEntry> StampableResources(std::span<const uint8_t> file);

// The program with `entries` in place of its resources.
std::vector<uint8_t> WithResources(std::span<const uint8_t> file, const std::vector<resources::ResourceEntry>& entries);

}  // namespace pe
