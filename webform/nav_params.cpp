#include "nav_params.h"

#include <cstring>

namespace {

// A character that is not a hexadecimal digit counts as 0.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Copies one decoded value from `in` up to "&" or the end; returns where it stopped.
LPCSTR DecodeValue(LPCSTR in, LPSTR& out) {
  while (*in != '\0' && *in != '&') {
    if (*in == '+') {
      *out++ = ' ';
      ++in;
    } else if (*in == '%' && in[1] != '\0' && in[2] != '\0') {
      const char byte = static_cast<char>(HexValue(in[1]) * 16 + HexValue(in[2]));
      *out++ = byte != '\0' ? byte : '%';  // a NUL would cut the list short
      in += 3;
    } else {
      *out++ = *in++;
    }
  }
  return in;
}

}  // namespace

void DecodeNavParams(LPCSTR url, LPSTR params) {
  LPCSTR in = std::strchr(url, '?');
  LPSTR out = params;
  if (in == nullptr || in[1] == '\0') {
    *out++ = '\0';
  } else {
    ++in;
    while (*in != '\0') {
      while (*in != '\0' && *in != '=') *out++ = *in++;  // an "&" does not end a name
      *out++ = '\0';
      if (*in == '=') ++in;
      in = DecodeValue(in, out);
      *out++ = '\0';
      if (*in == '&') ++in;
    }
  }
  *out = '\0';
}

LPCSTR FindNavParam(LPCSTR params, LPCSTR name) {
  if (params == nullptr || name == nullptr) return nullptr;
  while (*params != '\0') {
    LPCSTR value = params + std::strlen(params) + 1;
    if (std::strcmp(params, name) == 0) return value;
    params = value + std::strlen(value) + 1;
  }
  return nullptr;
}
