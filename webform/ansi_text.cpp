/*
 * Converts text in two passes: one measures, the next fills a buffer of that size.
 */
#include "ansi_text.h"

BSTR AnsiToBstr(LPCSTR text) {
  const int length = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, nullptr, 0);
  if (length <= 0) return nullptr;
  // The length counts the NUL that SysAllocStringLen adds itself: "abc" measures 4, allocates 3.
  BSTR wide = SysAllocStringLen(nullptr, length - 1);
  if (wide != nullptr) MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, wide, length);
  return wide;
}

std::unique_ptr<char[]> BstrToAnsi(BSTR text) {
  const int length =
      text != nullptr ? WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr) : 0;
  // Zeroed, so a null text yields an empty string.
  auto narrow = std::make_unique<char[]>(length > 0 ? length : 1);
  if (length > 0) WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.get(), length, nullptr, nullptr);
  return narrow;
}
