// The client site, the in-place site and the frame: the control is an
// in-place child of the web view window and gets no menus, borders or
// accelerators from its host.
#include "webf.h"

using TOleClientSite = TWebf::TOleClientSite;
using TOleInPlaceSite = TWebf::TOleInPlaceSite;
using TOleInPlaceFrame = TWebf::TOleInPlaceFrame;

HRESULT TOleClientSite::SaveObject() { return E_NOTIMPL; }
HRESULT TOleClientSite::GetMoniker(DWORD, DWORD, IMoniker**) { return E_NOTIMPL; }

HRESULT TOleClientSite::GetContainer(IOleContainer** container) {
  *container = nullptr;
  return E_NOINTERFACE;
}

HRESULT TOleClientSite::ShowObject() { return S_OK; }
HRESULT TOleClientSite::OnShowWindow(BOOL) { return E_NOTIMPL; }
HRESULT TOleClientSite::RequestNewObjectLayout() { return E_NOTIMPL; }

HRESULT TOleInPlaceSite::GetWindow(HWND* window) {
  *window = owner->hwnd;
  return S_OK;
}

HRESULT TOleInPlaceSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
HRESULT TOleInPlaceSite::CanInPlaceActivate() { return S_OK; }
HRESULT TOleInPlaceSite::OnInPlaceActivate() { return S_OK; }
HRESULT TOleInPlaceSite::OnUIActivate() { return S_OK; }

// The frame is the web view window itself; the control covers its client area.
HRESULT TOleInPlaceSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                          LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) {
  *frame = &owner->inPlaceFrame;
  owner->inPlaceFrame.AddRef();
  *document = nullptr;
  GetClientRect(owner->hwnd, position);
  *clip = *position;
  frameInfo->fMDIApp = FALSE;
  frameInfo->hwndFrame = owner->hwnd;
  frameInfo->haccel = nullptr;
  frameInfo->cAccelEntries = 0;
  return S_OK;
}

HRESULT TOleInPlaceSite::Scroll(SIZE) { return E_NOTIMPL; }
HRESULT TOleInPlaceSite::OnUIDeactivate(BOOL) { return S_OK; }
HRESULT TOleInPlaceSite::OnInPlaceDeactivate() { return S_OK; }
HRESULT TOleInPlaceSite::DiscardUndoState() { return E_NOTIMPL; }
HRESULT TOleInPlaceSite::DeactivateAndUndo() { return E_NOTIMPL; }

// How a resize of the web view (put_Width, put_Height) reaches the control's
// own window.
HRESULT TOleInPlaceSite::OnPosRectChange(LPCRECT position) {
  if (owner->browser == nullptr) return S_OK;
  IOleInPlaceObject* object = nullptr;
  if (SUCCEEDED(owner->browser->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&object))) &&
      object != nullptr) {
    object->SetObjectRects(position, position);
    object->Release();
  }
  return S_OK;
}

HRESULT TOleInPlaceFrame::GetWindow(HWND* window) {
  *window = owner->hwnd;
  return S_OK;
}

HRESULT TOleInPlaceFrame::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }
HRESULT TOleInPlaceFrame::GetBorder(LPRECT) { return E_NOTIMPL; }
HRESULT TOleInPlaceFrame::RequestBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
HRESULT TOleInPlaceFrame::SetBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
// Nothing offers keystrokes to the active object, so it is not kept.
HRESULT TOleInPlaceFrame::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return S_OK; }
HRESULT TOleInPlaceFrame::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
HRESULT TOleInPlaceFrame::SetMenu(HMENU, HOLEMENU, HWND) { return S_OK; }
HRESULT TOleInPlaceFrame::RemoveMenus(HMENU) { return E_NOTIMPL; }
HRESULT TOleInPlaceFrame::SetStatusText(LPCOLESTR) { return S_OK; }
HRESULT TOleInPlaceFrame::EnableModeless(BOOL) { return S_OK; }
HRESULT TOleInPlaceFrame::TranslateAccelerator(LPMSG, WORD) { return E_NOTIMPL; }
