// SHA-1 of up to 16 messages at once, each in a lane of the CPU's vectors:
// one message is a chain of dependent steps that leaves most of a core
// idle, and the pieces of a download are independent messages. With
// AVX-512 sixteen lanes cost a third or less of what hashing them one after
// another costs, even with SHA instructions; with AVX2, eight about a half
// of it without them.
#pragma once

#include <libtorrent/sha1_hash.hpp>

#include <array>
#include <cstdint>

class Sha1Lanes {
 public:
  static constexpr int kLanes = 16;

  // Whether lanes beat hashing one message after another on this CPU.
  // Sixteen (AVX-512) beat even the SHA instructions: 0.25 to 0.3 s a GiB
  // against 0.8. Eight (AVX2) beat only hashing without them.
  static bool Pay();

  // The state of a message between blocks; a lane is loaded with one and
  // fed whole 64-byte blocks in step with the others.
  using State = std::array<std::uint32_t, 5>;
  static constexpr State kStart = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  void Load(int lane, const State& state);
  State Save(int lane) const;
  // Lane i takes counts[i] blocks of 64 bytes from data[i] (none where
  // counts[i] is 0).
  void Feed(const unsigned char* const data[kLanes], const std::uint32_t counts[kLanes]);
  // The lanes named by `finish` end their message of `length` bytes with its
  // last `length % 64` bytes at tails[i], and their hashes are set.
  void Finish(const bool finish[kLanes], const std::uint64_t length[kLanes],
              const unsigned char* const tails[kLanes]);
  libtorrent::sha1_hash Hash(int lane) const;

 private:
  std::uint32_t state_[5][kLanes] = {};
};
