// A BSTR is preceded by its length in bytes (32 bits) and followed by a NUL
// character that the length does not count.
#include <oleauto.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Prefix = uint32_t;

Prefix* PrefixOf(BSTR text) { return reinterpret_cast<Prefix*>(text) - 1; }

}  // namespace

BSTR WINAPI SysAllocStringLen(const OLECHAR* text, UINT length) {
  size_t bytes = size_t(length) * sizeof(OLECHAR);
  if (bytes > UINT32_MAX - sizeof(OLECHAR)) return nullptr;
  auto* prefix = static_cast<Prefix*>(std::calloc(1, sizeof(Prefix) + bytes + sizeof(OLECHAR)));
  if (prefix == nullptr) return nullptr;
  *prefix = bytes;
  BSTR result = reinterpret_cast<BSTR>(prefix + 1);
  if (text) std::memcpy(result, text, bytes);
  return result;
}

BSTR WINAPI SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, std::char_traits<OLECHAR>::length(text));
}

void WINAPI SysFreeString(BSTR text) {
  if (text) std::free(PrefixOf(text));
}

UINT WINAPI SysStringLen(BSTR text) { return text ? *PrefixOf(text) / sizeof(OLECHAR) : 0; }
