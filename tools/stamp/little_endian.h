// Little-endian fields of a binary file, read and written in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pe {

// The field of `bytes` bytes at `offset`; the caller has checked the bounds.
inline uint32_t Get(std::span<const uint8_t> data, size_t offset, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint32_t(data[offset + size_t(i)]) << (8 * i);
  return value;
}

inline void Put(std::span<uint8_t> data, size_t offset, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) data[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

// `value` rounded up to a multiple of `alignment`, a power of two.
inline uint64_t AlignUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

}  // namespace pe
