// The event sink and ambient properties (TDispatch), and the document host's
// answers about the control's own user interface.
#include <exdispid.h>
#include <mshtmdid.h>

#include "webf.h"

using TDispatch = TWebf::TDispatch;
using TDocHostUIHandler = TWebf::TDocHostUIHandler;
using TDocHostShowUI = TWebf::TDocHostShowUI;

namespace {

// Images, videos and background sounds load, and the control runs silently;
// scripts, applets and ActiveX controls are left as the control has them.
constexpr LONG kDownloadControl = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS | DLCTL_SILENT;

// BeforeNavigate2's arguments arrive last first: the URL is argument 5 (a
// VARIANT by reference holding the string), the cancel flag argument 0. An
// event of another shape is refused rather than read out of bounds.
HRESULT OnBeforeNavigate2(TWebf* webf, const DISPPARAMS* params) {
  if (params == nullptr || params->rgvarg == nullptr || params->cArgs < 6) return DISP_E_BADPARAMCOUNT;
  const VARIANT& url = params->rgvarg[5];
  const VARIANT& cancel = params->rgvarg[0];
  if (url.vt != (VT_BYREF | VT_VARIANT) || url.pvarVal == nullptr || url.pvarVal->vt != VT_BSTR ||
      cancel.vt != (VT_BYREF | VT_BOOL) || cancel.pboolVal == nullptr)
    return DISP_E_TYPEMISMATCH;
  webf->BeforeNavigate2(url.pvarVal->bstrVal, cancel.pboolVal);
  return S_OK;
}

}  // namespace

HRESULT TDispatch::GetTypeInfoCount(UINT* count) {
  *count = 0;
  return S_OK;
}

HRESULT TDispatch::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_FAIL; }
HRESULT TDispatch::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_FAIL; }

// Only the dispatch id matters; every other property and event keeps the
// control's default.
HRESULT TDispatch::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                          UINT*) {
  switch (member) {
    case DISPID_AMBIENT_DLCONTROL:
      if (result != nullptr) {
        result->vt = VT_I4;
        result->lVal = kDownloadControl;
      }
      return S_OK;
    case DISPID_BEFORENAVIGATE2:
      return OnBeforeNavigate2(owner, params);
    case DISPID_DOCUMENTCOMPLETE:
      owner->DocumentComplete();
      return S_OK;
  }
  return DISP_E_MEMBERNOTFOUND;
}

// The host claims the context menu, so a right click shows none.
HRESULT TDocHostUIHandler::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_OK; }

// No outer 3-D border; page scroll bars only when the web view was created
// with a scroll style. The control's other settings stand.
HRESULT TDocHostUIHandler::GetHostInfo(DOCHOSTUIINFO* info) {
  info->dwFlags = DOCHOSTUIFLAG_NO3DOUTERBORDER | (owner->scrollbars ? 0 : DOCHOSTUIFLAG_SCROLL_NO);
  return S_OK;
}

HRESULT TDocHostUIHandler::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                                  IOleInPlaceUIWindow*) {
  return S_OK;
}

HRESULT TDocHostUIHandler::HideUI() { return S_OK; }
HRESULT TDocHostUIHandler::UpdateUI() { return S_OK; }
HRESULT TDocHostUIHandler::EnableModeless(BOOL) { return S_OK; }
HRESULT TDocHostUIHandler::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT TDocHostUIHandler::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT TDocHostUIHandler::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT TDocHostUIHandler::TranslateAccelerator(LPMSG, const GUID*, DWORD) { return S_FALSE; }
HRESULT TDocHostUIHandler::GetOptionKeyPath(LPOLESTR*, DWORD) { return S_FALSE; }
HRESULT TDocHostUIHandler::GetDropTarget(IDropTarget*, IDropTarget**) { return S_FALSE; }

// The page sees no external object.
HRESULT TDocHostUIHandler::GetExternal(IDispatch** external) {
  *external = nullptr;
  return S_FALSE;
}

HRESULT TDocHostUIHandler::TranslateUrl(DWORD, LPWSTR, LPWSTR* urlOut) {
  *urlOut = nullptr;
  return S_FALSE;
}

HRESULT TDocHostUIHandler::FilterDataObject(IDataObject*, IDataObject** replacement) {
  *replacement = nullptr;
  return S_FALSE;
}

// Every message box of the page would be a silent Cancel.
HRESULT TDocHostShowUI::ShowMessage(HWND, LPOLESTR, LPOLESTR, DWORD, LPOLESTR, DWORD, LRESULT* result) {
  *result = IDCANCEL;
  return S_OK;
}

HRESULT TDocHostShowUI::ShowHelp(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) { return S_OK; }
