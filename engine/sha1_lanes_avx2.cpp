// Built with -mavx2: nothing else belongs in this file.
#include "sha1_lanes_kernel.h"

void sha1_lanes::Compress8(std::uint32_t (*state)[16], int first, const unsigned char* const* data,
                           const std::uint32_t* counts) {
  Kernel<8>::Run(state, first, data, counts);
}
