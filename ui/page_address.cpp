#include "page_address.h"

#include <cctype>

namespace {

// Whether `address` begins with `scheme` (lower-case), ignoring ASCII case.
bool StartsWithScheme(const char* address, const char* scheme) {
  for (; *scheme != '\0'; ++address, ++scheme) {
    if (std::tolower(static_cast<unsigned char>(*address)) != *scheme) return false;
  }
  return true;
}

}  // namespace

bool IsWebAddress(const char* address) {
  return address != nullptr && (StartsWithScheme(address, "http://") || StartsWithScheme(address, "https://"));
}
