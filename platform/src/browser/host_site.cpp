/*
 * Asks the container's client site for the interfaces it needs and turns a refusal or a missing
 * interface into a plain default. Attach stores the site the queries start from; without one, the
 * host flags and download control read 0 and no menu is claimed. A successful ActivateInPlace
 * keeps the in-place site, which RequestPosition and DeactivateInPlace use until it is let go;
 * without it they do nothing.
 */
#include "browser/host_site.h"

#include <mshtmdid.h>
#include <mshtmhst.h>

namespace browser {

void HostSite::Attach(IOleClientSite* site) { site_ = ComRef<IOleClientSite>::Share(site); }

bool HostSite::ActivateInPlace(IOleClientSite* activeSite, HWND* window, RECT* position) {
  auto site =
      ComRef<IOleInPlaceSite>::Query(activeSite != nullptr ? activeSite : site_.Get(), IID_IOleInPlaceSite);
  // Only S_OK is consent: a site refuses with S_FALSE, which SUCCEEDED would take for a yes.
  if (!site || site->CanInPlaceActivate() != S_OK) return false;
  *window = nullptr;
  if (FAILED(site->GetWindow(window)) || *window == nullptr) return false;
  // The frame and document windows would carry menus and borders; the
  // control has none, so it lets them go at once.
  ComRef<IOleInPlaceFrame> frame;
  ComRef<IOleInPlaceUIWindow> document;
  RECT clip{};
  OLEINPLACEFRAMEINFO frameInfo{};
  frameInfo.cb = sizeof frameInfo;
  if (FAILED(site->GetWindowContext(frame.Receive(), document.Receive(), position, &clip, &frameInfo)))
    return false;
  // Announced only after the window and its context are known, so the failures above leave no
  // activation to undo.
  site->OnInPlaceActivate();
  inPlace_ = std::move(site);
  return true;
}

void HostSite::DeactivateInPlace() {
  if (inPlace_) inPlace_->OnInPlaceDeactivate();
  inPlace_.Reset();
}

void HostSite::RequestPosition(const RECT& position) {
  if (inPlace_) inPlace_->OnPosRectChange(&position);
}

DWORD HostSite::HostInfoFlags() const {
  auto handler = ComRef<IDocHostUIHandler>::Query(site_.Get(), IID_IDocHostUIHandler);
  DOCHOSTUIINFO info{};
  info.cbSize = sizeof info;
  if (!handler || FAILED(handler->GetHostInfo(&info))) return 0;
  // Style sheet and namespace are the host's to hand over; the control uses neither.
  CoTaskMemFree(info.pchHostCss);
  CoTaskMemFree(info.pchHostNS);
  return info.dwFlags;
}

LONG HostSite::DownloadControl() const {
  auto ambient = ComRef<IDispatch>::Query(site_.Get(), IID_IDispatch);
  if (!ambient) return 0;
  DISPPARAMS none{};
  VARIANT answer;
  VariantInit(&answer);
  const HRESULT result = ambient->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                                         &answer, nullptr, nullptr);
  // lVal is meaningful only for VT_I4; an answer of another type reads as 0 and is still cleared
  // below.
  const LONG flags = SUCCEEDED(result) && answer.vt == VT_I4 ? answer.lVal : 0;
  VariantClear(&answer);
  return flags;
}

bool HostSite::ClaimContextMenu(POINT at) const {
  auto handler = ComRef<IDocHostUIHandler>::Query(site_.Get(), IID_IDocHostUIHandler);
  return handler && handler->ShowContextMenu(CONTEXT_MENU_DEFAULT, &at, nullptr, nullptr) == S_OK;
}

}  // namespace browser
