// Conversion between the ANSI code page (UTF-8 here) and UTF-16.
#pragma once

#include <string>

namespace platform {

// Malformed input (a stray byte, an unpaired surrogate) becomes U+FFFD.
std::u16string Utf16FromUtf8(const std::string& text);
std::string Utf8FromUtf16(const std::u16string& text);

}  // namespace platform
