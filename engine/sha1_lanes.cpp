#include "sha1_lanes.h"

#include "sha1_lanes_kernel.h"

#include <cstring>

namespace {

void Compress4(std::uint32_t (*state)[16], int first, const unsigned char* const* data,
               const std::uint32_t* counts) {
  sha1_lanes::Kernel<4>::Run(state, first, data, counts);
}

#if defined(__x86_64__)
// The sixteen-lane kernel reverses bytes with AVX-512BW as well.
bool HasAvx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
#endif

struct Width {
  int lanes;
  sha1_lanes::Compress compress;
};

// The widest the CPU has: wider kernels cost the same for every lane of
// theirs, used or not, so a few lanes go to the narrower ones.
Width Widest() {
#if defined(__x86_64__)
  if (HasAvx512()) return {16, sha1_lanes::Compress16};
  if (__builtin_cpu_supports("avx2")) return {8, sha1_lanes::Compress8};
#endif
  return {4, Compress4};
}

Width Narrowest(int lanes) {
  static const Width s_widest = Widest();
  if (lanes <= 4) return {4, Compress4};
#if defined(__x86_64__)
  if (lanes <= 8 && s_widest.lanes >= 8) return {8, sha1_lanes::Compress8};
#endif
  return s_widest;
}

}  // namespace

bool Sha1Lanes::Pay() {
#if defined(__x86_64__)
  static const bool s_pay =
      HasAvx512() || (__builtin_cpu_supports("avx2") && !__builtin_cpu_supports("sha"));
  return s_pay;
#else
  return false;
#endif
}

void Sha1Lanes::Load(int lane, const State& state) {
  for (int k = 0; k < 5; ++k) state_[k][lane] = state[k];
}

Sha1Lanes::State Sha1Lanes::Save(int lane) const {
  State state;
  for (int k = 0; k < 5; ++k) state[k] = state_[k][lane];
  return state;
}

void Sha1Lanes::Feed(const unsigned char* const data[kLanes], const std::uint32_t counts[kLanes]) {
  int used = 0;  // lanes up to the last one with blocks
  for (int i = 0; i < kLanes; ++i) {
    if (counts[i] > 0) used = i + 1;
  }
  Width width = Narrowest(used);
  for (int first = 0; first < used; first += width.lanes) {
    width.compress(state_, first, data, counts);
  }
}

void Sha1Lanes::Finish(const bool finish[kLanes], const std::uint64_t length[kLanes],
                       const unsigned char* const tails[kLanes]) {
  // The message's last bytes, then 0x80, zeros and its length in bits.
  unsigned char padding[kLanes][128] = {};
  const unsigned char* data[kLanes] = {};
  std::uint32_t counts[kLanes] = {};
  for (int i = 0; i < kLanes; ++i) {
    if (!finish[i]) continue;
    std::size_t tail = length[i] % 64;
    if (tail > 0) std::memcpy(padding[i], tails[i], tail);
    padding[i][tail] = 0x80;
    counts[i] = tail < 56 ? 1 : 2;
    std::uint64_t bits = length[i] * 8;
    for (int k = 0; k < 8; ++k) {
      padding[i][64 * counts[i] - 1 - k] = static_cast<unsigned char>(bits >> (8 * k));
    }
    data[i] = padding[i];
  }
  Feed(data, counts);
}

libtorrent::sha1_hash Sha1Lanes::Hash(int lane) const {
  libtorrent::sha1_hash hash;
  auto* bytes = reinterpret_cast<unsigned char*>(hash.data());
  for (int k = 0; k < 5; ++k) {
    for (int b = 0; b < 4; ++b) {
      bytes[4 * k + b] = static_cast<unsigned char>(state_[k][lane] >> (24 - 8 * b));
    }
  }
  return hash;
}
