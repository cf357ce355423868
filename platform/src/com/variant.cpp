/*
 * Initialises variants to empty and clears them, freeing a BSTR or dropping one IDispatch
 * reference.
 */
#include <oleauto.h>

void WINAPI VariantInit(VARIANTARG* variant) {
  variant->vt = VT_EMPTY;
  variant->wReserved1 = variant->wReserved2 = variant->wReserved3 = 0;
}

// A by-reference variant owns nothing; neither do numbers and flags.
HRESULT WINAPI VariantClear(VARIANTARG* variant) {
  if (variant == nullptr) return E_POINTER;
  switch (variant->vt) {
    case VT_BSTR:
      SysFreeString(variant->bstrVal);
      break;
    case VT_DISPATCH:
      if (variant->pdispVal) variant->pdispVal->Release();
      break;
    default:
      break;
  }
  // Marked empty so that a second clear does not free or release the same value again.
  variant->vt = VT_EMPTY;
  return S_OK;
}
