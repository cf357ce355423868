// Basic OLE types: wide strings, BSTR, VARIANT_BOOL and the variant types.
#pragma once
#include <windef.h>

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// A wide string literal of OLECHARs.
#define OLESTR(text) u##text

// A length-prefixed UTF-16 string; the pointer is to the first character and
// the text is NUL-terminated. Made and freed by SysAllocString*/SysFreeString.
typedef OLECHAR* BSTR;

typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

typedef DWORD LCID;
typedef unsigned short VARTYPE;
enum VARENUM {
  VT_EMPTY = 0,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_BYREF = 0x4000,
};
