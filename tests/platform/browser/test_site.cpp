/*
 * Answers the browser control's COM calls with values the test has set, and logs what the control
 * asks for. QueryInterface hands out the object's interfaces, and the control calls in through
 * them. Events reach Invoke, which reduces the URL argument to text and appends it to the ordered
 * list that Saw searches.
 */
#include "test_site.h"

#include <exdispid.h>
#include <oleauto.h>

#include <algorithm>

namespace {

// Gives one '?' for each UTF-16 unit outside ASCII, so a surrogate pair gives two; a null BSTR
// gives an empty string.
std::string Narrow(BSTR text) {
  std::string narrow;
  for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i)
    narrow += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return narrow;
}

// The URL of either event: argument 5 of BeforeNavigate2, argument 0 of
// DocumentComplete, a VARIANT by reference holding the string.
std::string EventUrl(const DISPPARAMS& params, UINT index) {
  if (params.cArgs <= index) return "(missing)";
  const VARIANT& url = params.rgvarg[index];
  if (url.vt != (VT_BYREF | VT_VARIANT) || url.pvarVal->vt != VT_BSTR) return "(not a string)";
  return Narrow(url.pvarVal->bstrVal);
}

}  // namespace

// The search for `later` starts at the first `entry`, which leaves the longest remainder: after A,
// B, A both Saw(A, B) and Saw(B, A) hold.
bool TestSite::Saw(const std::string& entry, const std::string& later) const {
  auto found = std::find(events.begin(), events.end(), entry);
  if (found == events.end()) return false;
  return later.empty() || std::find(found, events.end(), later) != events.end();
}

// IUnknown is inherited through several bases, so it is reached through IOleClientSite each time;
// COM requires one identity pointer per object.
HRESULT TestSite::QueryInterface(REFIID riid, void** object) {
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
    *object = static_cast<IOleClientSite*>(this);
  else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceSite))
    *object = static_cast<IOleInPlaceSite*>(this);
  else if (IsEqualIID(riid, IID_IDocHostUIHandler))
    *object = static_cast<IDocHostUIHandler*>(this);
  else if (IsEqualIID(riid, IID_IDispatch))
    *object = static_cast<IDispatch*>(this);
  else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT TestSite::GetWindow(HWND* window) {
  *window = window_;
  return S_OK;
}

HRESULT TestSite::OnInPlaceActivate() {
  ++activations;
  return S_OK;
}

HRESULT TestSite::OnInPlaceDeactivate() {
  --activations;
  return S_OK;
}

HRESULT TestSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                   LPRECT clip, LPOLEINPLACEFRAMEINFO) {
  *frame = nullptr;
  *document = nullptr;
  GetClientRect(window_, position);
  *clip = *position;
  return S_OK;
}

HRESULT TestSite::OnPosRectChange(LPCRECT position) {
  positionRequests.push_back(*position);
  return S_OK;
}

HRESULT TestSite::ShowContextMenu(DWORD, POINT* point, IUnknown*, IDispatch*) {
  contextMenus.push_back(*point);
  // S_OK tells the control that the host handled the menu, so it shows none itself.
  return S_OK;
}

HRESULT TestSite::GetHostInfo(DOCHOSTUIINFO* info) {
  info->dwFlags = hostFlags;
  return S_OK;
}

HRESULT TestSite::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                         UINT*) {
  switch (member) {
    case DISPID_AMBIENT_DLCONTROL:
      result->vt = VT_I4;
      result->lVal = downloadControl;
      return S_OK;
    // IDispatch passes arguments last first: of the seven here, Cancel is at 0 and the URL at 5.
    case DISPID_BEFORENAVIGATE2: {
      events.push_back("BeforeNavigate2 " + EventUrl(*params, 5));
      // passNext lets one navigation through and is then cleared; with it false and cancelOthers
      // true, Cancel becomes VARIANT_TRUE.
      const bool pass = passNext || !cancelOthers;
      passNext = false;
      *params->rgvarg[0].pboolVal = pass ? VARIANT_FALSE : VARIANT_TRUE;
      return S_OK;
    }
    case DISPID_DOCUMENTCOMPLETE:
      events.push_back("DocumentComplete " + EventUrl(*params, 0));
      return S_OK;
  }
  return DISP_E_MEMBERNOTFOUND;
}
