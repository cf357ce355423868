// Built with -mavx512f -mavx512bw: nothing else belongs in this file.
#include "sha1_lanes_kernel.h"

#include <immintrin.h>

namespace sha1_lanes {

// Sixteen lanes take their words from a transposition: each lane's block
// loaded whole, the 16 x 16 words transposed in four steps in which rows i
// and i + h trade their blocks of h words off the diagonal, and each word's
// bytes reversed. Gathering the words one at a time cost a third of the
// hashing.
template <>
void Kernel<16>::Words(V w[16], const unsigned char* const* data, const std::uint32_t* counts,
                       std::uint32_t j) {
  __m512i rows[16];
  for (int i = 0; i < 16; ++i) rows[i] = _mm512_loadu_si512(Block(data, counts, i, j));
#pragma GCC unroll 4
  for (int h = 8; h > 0; h /= 2) {
    alignas(64) std::uint32_t low[16], high[16];
    for (int k = 0; k < 16; ++k) {
      low[k] = (k & h) ? 16 + k - h : k;
      high[k] = (k & h) ? 16 + k : k + h;
    }
    __m512i lowIndex = _mm512_load_si512(low), highIndex = _mm512_load_si512(high);
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
      if (i & h) continue;
      __m512i a = rows[i], b = rows[i + h];
      rows[i] = _mm512_permutex2var_epi32(a, lowIndex, b);
      rows[i + h] = _mm512_permutex2var_epi32(a, highIndex, b);
    }
  }
  const __m512i swap = _mm512_set4_epi32(0x0c0d0e0f, 0x08090a0b, 0x04050607, 0x00010203);
  for (int i = 0; i < 16; ++i) w[i] = (V)_mm512_shuffle_epi8(rows[i], swap);
}

}  // namespace sha1_lanes

void sha1_lanes::Compress16(std::uint32_t (*state)[16], int first, const unsigned char* const* data,
                            const std::uint32_t* counts) {
  Kernel<16>::Run(state, first, data, counts);
}
