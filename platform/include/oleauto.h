// OLE Automation: BSTR and VARIANT handling.
#pragma once
#include <winerror.h>
#include <oaidl.h>

BSTR WINAPI SysAllocString(const OLECHAR* text);
// `length` characters from `text` (uninitialised zeros when `text` is null).
BSTR WINAPI SysAllocStringLen(const OLECHAR* text, UINT length);
void WINAPI SysFreeString(BSTR text);
UINT WINAPI SysStringLen(BSTR text);

void WINAPI VariantInit(VARIANTARG* variant);
// Frees what the variant owns (a BSTR, a dispatch reference) and empties it.
HRESULT WINAPI VariantClear(VARIANTARG* variant);
