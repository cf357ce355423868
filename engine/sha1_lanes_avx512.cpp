// Built with -mavx512f: nothing else belongs in this file.
#include "sha1_lanes_kernel.h"

void sha1_lanes::Compress16(std::uint32_t (*state)[16], int first, const unsigned char* const* data,
                            const std::uint32_t* counts) {
  Kernel<16>::Run(state, first, data, counts);
}
