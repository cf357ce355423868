// A Linux program as quillow-stamp copies it: its ELF headers read, its
// debugging sections dropped, and the copy, which has none left, copied
// again unchanged.
#include "elf_image.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const std::vector<uint8_t> copy = elf::WithoutDebugging(std::span<const uint8_t>(data, size));
    if (elf::WithoutDebugging(copy) != copy) __builtin_trap();
  } catch (const elf::ImageError&) {
  }
  return 0;
}
