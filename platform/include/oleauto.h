// OLE Automation: BSTR and VARIANT handling.
#pragma once
#include <winerror.h>
#include <oaidl.h>

// What IDispatch::Invoke is asked to do: call a method (raise an event) or
// read a property (an ambient property of a site).
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2

BSTR WINAPI SysAllocString(const OLECHAR* text);
// `length` characters from `text` (uninitialised zeros when `text` is null).
BSTR WINAPI SysAllocStringLen(const OLECHAR* text, UINT length);
void WINAPI SysFreeString(BSTR text);
UINT WINAPI SysStringLen(BSTR text);

void WINAPI VariantInit(VARIANTARG* variant);
// Frees what the variant owns (a BSTR, a dispatch reference) and empties it.
HRESULT WINAPI VariantClear(VARIANTARG* variant);
