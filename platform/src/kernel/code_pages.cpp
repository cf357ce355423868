#include "kernel/code_pages.h"

#include <algorithm>
#include <cstring>

#include <windows.h>

namespace platform {
namespace {

// The conversions are written out rather than asked of iconv: a copy runs
// where nothing but the C library is installed, and there glibc's iconv
// has no converters to load.

constexpr char32_t kReplacement = 0xFFFD;

// The code point of the UTF-8 sequence at `at`, moving past it; a byte
// that starts no well-formed sequence (stray, overlong, a surrogate, past
// U+10FFFF, cut off) gives U+FFFD and is passed alone.
char32_t DecodeUtf8(const std::string& text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                 : lead >= 0xF0 && lead < 0xF5   ? 4
                                                                 : 0;
  if (length == 1) return text[at++];
  if (length == 0 || at + length > text.size()) {
    ++at;
    return kReplacement;
  }
  char32_t point = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return kReplacement;
    }
    point = point << 6 | (byte(at + i) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) {
    ++at;
    return kReplacement;
  }
  at += length;
  return point;
}

void AppendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

}  // namespace

std::u16string Utf16FromUtf8(const std::string& text) {
  std::u16string out;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t point = DecodeUtf8(text, at);
    if (point < 0x10000) {
      out += static_cast<char16_t>(point);
    } else {
      out += static_cast<char16_t>(0xD800 | (point - 0x10000) >> 10);
      out += static_cast<char16_t>(0xDC00 | ((point - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string Utf8FromUtf16(const std::u16string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char16_t unit = text[at];
    if (IsHighSurrogate(unit) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10 | (text[++at] - 0xDC00)));
    } else {
      AppendUtf8(out, IsHighSurrogate(unit) || IsLowSurrogate(unit) ? kReplacement : unit);
    }
  }
  return out;
}

namespace {

// Win32 length rules: -1 means NUL-terminated, the terminator counted; a
// zero output length asks for the size needed.
template <typename In>
std::basic_string<In> InputOf(const In* text, int length) {
  if (length < 0) return std::basic_string<In>(text, std::char_traits<In>::length(text) + 1);
  return std::basic_string<In>(text, length);
}

template <typename Out>
int CopyOut(const std::basic_string<Out>& result, Out* output, int outputLength) {
  if (outputLength == 0) return result.size();
  if (result.size() > static_cast<size_t>(outputLength)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(output, result.data(), result.size() * sizeof(Out));
  return result.size();
}

bool IsAnsi(UINT codePage) { return codePage == CP_ACP; }

}  // namespace
}  // namespace platform

int WINAPI MultiByteToWideChar(UINT codePage, DWORD, LPCSTR multiByteStr, int multiByteLength,
                               LPWSTR wideCharStr, int wideCharLength) {
  if (!platform::IsAnsi(codePage) || multiByteStr == nullptr || multiByteLength == 0 ||
      wideCharLength < 0 || (wideCharLength > 0 && wideCharStr == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string input = platform::InputOf(multiByteStr, multiByteLength);
  return platform::CopyOut(platform::Utf16FromUtf8(input), wideCharStr, wideCharLength);
}

// The ANSI code page is UTF-8, which has no default character: like UTF-8
// itself it takes neither a default character nor the flag reporting it.
int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wideCharStr, int wideCharLength,
                               LPSTR multiByteStr, int multiByteLength, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar) {
  if (!platform::IsAnsi(codePage) || wideCharStr == nullptr || wideCharLength == 0 ||
      multiByteLength < 0 || (multiByteLength > 0 && multiByteStr == nullptr) ||
      defaultChar != nullptr || usedDefaultChar != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string input = platform::InputOf(wideCharStr, wideCharLength);
  return platform::CopyOut(platform::Utf8FromUtf16(input), multiByteStr, multiByteLength);
}
