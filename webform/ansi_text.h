// Text at the browser's interfaces: the program's narrow strings are in the
// ANSI code page, the browser's are wide BSTRs.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <memory>

// The whole of `text` as a new BSTR (the caller frees it), null if it cannot
// be made.
BSTR AnsiToBstr(LPCSTR text);

// `text` (a null BSTR is empty) in the ANSI code page, NUL-terminated.
std::unique_ptr<char[]> BstrToAnsi(BSTR text);
