#include "kernel/code_pages.h"

#include <iconv.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include <windows.h>

namespace platform {
namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
const char kUtf16[] = "UTF-16LE";
#else
const char kUtf16[] = "UTF-16BE";
#endif

// Converts `input` with iconv; a malformed unit of `unitSize` bytes is
// replaced by `replacement` and skipped.
std::string Convert(const char* to, const char* from, std::string input, size_t unitSize,
                    const std::string& replacement) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};  // glibc always has both
  std::string output;
  char* in = input.data();
  size_t inLeft = input.size();
  char chunk[256];
  while (inLeft > 0) {
    char* out = chunk;
    size_t outLeft = sizeof chunk;
    size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    output.append(chunk, out - chunk);
    if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ, or EINVAL for a sequence cut off at the end of the input
    output += replacement;
    size_t skip = std::min(unitSize, inLeft);
    in += skip;
    inLeft -= skip;
  }
  iconv_close(converter);
  return output;
}

}  // namespace

std::u16string Utf16FromUtf8(const std::string& text) {
  const char16_t replacement = u'\uFFFD';
  std::string bytes = Convert(kUtf16, "UTF-8", text, 1,
                              std::string(reinterpret_cast<const char*>(&replacement), 2));
  return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

std::string Utf8FromUtf16(const std::u16string& text) {
  std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  return Convert("UTF-8", kUtf16, bytes, 2, "\xEF\xBF\xBD");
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
