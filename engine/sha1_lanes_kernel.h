// The compression of SHA-1 in N lanes, written once for every vector width
// with the compiler's vector types; each width is built in a file of its own
// with the instructions it needs.
#pragma once

#include <cstdint>

namespace sha1_lanes {

// state[5][16]; the lanes from `first` on, N of them.
using Compress = void (*)(std::uint32_t (*state)[16], int first, const unsigned char* const* data,
                          const std::uint32_t* counts);

template <int N>
struct Kernel {
  typedef std::uint32_t V __attribute__((vector_size(4 * N)));

  static V Rotate(V x, int n) { return (x << n) | (x >> (32 - n)); }

  // Block j of lane i, or zeros where the lane's blocks ran out.
  static const unsigned char* Block(const unsigned char* const* data, const std::uint32_t* counts,
                                    int i, std::uint32_t j) {
    static const unsigned char s_zero[64] = {};
    return j < counts[i] ? data[i] + 64 * j : s_zero;
  }

  // Message words t of every lane, big-endian, from block j of each lane,
  // gathered one at a time (sixteen lanes transpose them instead, in
  // sha1_lanes_avx512.cpp).
  static void Words(V w[16], const unsigned char* const* data, const std::uint32_t* counts,
                    std::uint32_t j) {
    const unsigned char* block[N];
    for (int i = 0; i < N; ++i) block[i] = Block(data, counts, i, j);
    std::uint32_t words[16][N] __attribute__((aligned(4 * N)));
#pragma GCC unroll 16
    for (int t = 0; t < 16; ++t) {
#pragma GCC unroll 16
      for (int i = 0; i < N; ++i) {
        std::uint32_t x;
        __builtin_memcpy(&x, block[i] + 4 * t, 4);
        words[t][i] = __builtin_bswap32(x);
      }
    }
    __builtin_memcpy(w, words, sizeof words);
  }

  static void Run(std::uint32_t (*state)[16], int first, const unsigned char* const* data,
                  const std::uint32_t* counts) {
    data += first;
    counts += first;
    V h[5];
    for (int k = 0; k < 5; ++k) __builtin_memcpy(&h[k], &state[k][first], sizeof(V));
    V count;
    __builtin_memcpy(&count, counts, sizeof count);
    std::uint32_t most = 0;
    for (int i = 0; i < N; ++i) most = counts[i] > most ? counts[i] : most;
    for (std::uint32_t j = 0; j < most; ++j) {
      V w[16];
      Words(w, data, counts, j);
      V a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
#pragma GCC unroll 80
      for (int t = 0; t < 80; ++t) {
        if (t >= 16) {
          w[t & 15] = Rotate(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
        }
        V f;
        std::uint32_t k;
        if (t < 20) {
          f = d ^ (b & (c ^ d));
          k = 0x5A827999;
        } else if (t < 40) {
          f = b ^ c ^ d;
          k = 0x6ED9EBA1;
        } else if (t < 60) {
          f = (b & c) | (d & (b | c));
          k = 0x8F1BBCDC;
        } else {
          f = b ^ c ^ d;
          k = 0xCA62C1D6;
        }
        V next = Rotate(a, 5) + f + e + k + w[t & 15];
        e = d;
        d = c;
        c = Rotate(b, 30);
        b = a;
        a = next;
      }
      V live = (V)(j < count);  // lanes whose blocks ran out keep their state
      h[0] += a & live;
      h[1] += b & live;
      h[2] += c & live;
      h[3] += d & live;
      h[4] += e & live;
    }
    for (int k = 0; k < 5; ++k) __builtin_memcpy(&state[k][first], &h[k], sizeof(V));
  }
};

// Built with AVX2 and AVX-512F/BW (x86-64 only).
void Compress8(std::uint32_t (*state)[16], int first, const unsigned char* const* data,
               const std::uint32_t* counts);
void Compress16(std::uint32_t (*state)[16], int first, const unsigned char* const* data,
                const std::uint32_t* counts);

}  // namespace sha1_lanes
