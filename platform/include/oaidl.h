// OLE Automation data: VARIANT, DISPPARAMS and IDispatch.
#pragma once
#include <wtypes.h>
#include <unknwn.h>

// Carries late-bound Automation calls: a caller fills VARIANTs, points a DISPPARAMS at them and
// hands it to Invoke with the DISPID of a method, property or event. IDispatch is declared ahead
// because VARIANT holds a pointer to it while its own methods take VARIANTs.
struct IDispatch;

typedef struct tagVARIANT VARIANT;
struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  // The members share storage and vt alone says which one is live. With VT_BYREF the variant
  // points at the caller's variable, so a sink can answer through it, as with the cancel flag of
  // BeforeNavigate2.
  union {
    LONG lVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IDispatch* pdispVal;
    VARIANT_BOOL* pboolVal;
    BSTR* pbstrVal;
    VARIANT* pvarVal;
    void* byref;
  };
};
typedef VARIANT VARIANTARG;

typedef LONG DISPID;
typedef struct tagDISPPARAMS {
  VARIANTARG* rgvarg;  // arguments in reverse order
  // Null when cNamedArgs is 0, as in the events that BrowserEvents raises.
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

// Exception details and type information are never filled in by this layer.
typedef struct tagEXCEPINFO EXCEPINFO;
struct ITypeInfo;

DEFINE_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IDispatch : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count,
                                                  LCID locale, DISPID* ids) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags,
                                           DISPPARAMS* params, VARIANT* result,
                                           EXCEPINFO* exception, UINT* argumentError) = 0;
};
