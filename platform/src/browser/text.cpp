/*
 * Converts between BSTRs and UTF-8 through GLib, whose buffers are freed on return, and gives
 * empty text when a conversion fails.
 */
#include "browser/text.h"

#include <glib.h>

#include <memory>

namespace browser {

std::string Utf8FromBstr(BSTR text) {
  if (text == nullptr) return {};
  std::unique_ptr<gchar, decltype(&g_free)> utf8(
      g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text), SysStringLen(text), nullptr, nullptr,
                      nullptr),
      &g_free);
  return utf8 ? std::string(utf8.get()) : std::string();
}

BSTR BstrFromUtf8(const std::string& text) {
  glong length = 0;
  std::unique_ptr<gunichar2, decltype(&g_free)> utf16(
      g_utf8_to_utf16(text.c_str(), static_cast<glong>(text.size()), nullptr, &length, nullptr), &g_free);
  if (!utf16) return SysAllocString(u"");
  // `length` counts UTF-16 units, not characters or bytes: one emoji outside the basic plane is 4
  // bytes in and 2 units out.
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(utf16.get()), static_cast<UINT>(length));
}

}  // namespace browser
