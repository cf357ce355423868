// Text across the control's interfaces: BSTRs (UTF-16) there, UTF-8 inside,
// as WebKit takes it.
#pragma once

#include <oleauto.h>

#include <string>

namespace browser {

// Empty for a null or malformed BSTR.
std::string Utf8FromBstr(BSTR text);
// A new BSTR, for the caller to free with SysFreeString.
BSTR BstrFromUtf8(const std::string& text);

}  // namespace browser
