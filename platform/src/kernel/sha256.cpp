/*
 * Hashes the bytes in one call and spells each digest byte as two lowercase hex digits, so 10
 * becomes "0a".
 */
#include "kernel/sha256.h"

#include <openssl/evp.h>

#include <cstdio>

namespace platform {

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

}  // namespace platform
