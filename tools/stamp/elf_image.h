// A Linux program (a 64-bit ELF image) as quillow-stamp copies it: without
// its debugging information, which a downloader has no use for.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace elf {

// Why an image cannot be copied, in words.
struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The image without its .debug_* sections: every byte the loader maps is as
// it was (the ELF header's section fields aside), the sections kept after
// them follow one another, and the section headers and their names are
// written again. An image without debugging sections is returned as it is.
// Throws ImageError when the image is out of place or its debugging
// sections are where dropping them would change what is loaded.
std::vector<uint8_t> WithoutDebugging(std::span<const uint8_t> file);

}  // namespace elf
