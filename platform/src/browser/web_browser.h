// The web-browser control: an OLE object that its container activates in
// place in one of its windows, with its events, navigation and document.
#pragma once

#include <exdisp.h>
#include <ocidl.h>
#include <ole2.h>

#include <memory>

#include "browser/browser_events.h"
#include "browser/com_object.h"
#include "browser/host_site.h"
#include "browser/web_view.h"

namespace browser {

class WebBrowser final
    : public DispatchObject<IOleObject, IOleInPlaceObject, IConnectionPointContainer, IWebBrowser2>,
      private WebViewClient {
 public:
  WebBrowser();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR containerApp, LPCOLESTR containerObject) override;
  HRESULT STDMETHODCALLTYPE Close(DWORD saveOption) override;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG index, HWND parent,
                                   LPCRECT position) override;

  // IOleWindow, IOleInPlaceObject
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enterMode) override;
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) override;

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

  // IWebBrowser2
  HRESULT STDMETHODCALLTYPE Navigate(BSTR url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData,
                                     VARIANT* headers) override;
  HRESULT STDMETHODCALLTYPE get_Document(IDispatch** document) override;
  HRESULT STDMETHODCALLTYPE put_Width(LONG width) override;
  HRESULT STDMETHODCALLTYPE put_Height(LONG height) override;

  // The page, for the document objects; null once the control is closed.
  WebView* View() const { return view_.get(); }

 private:
  ~WebBrowser() override;

  bool AllowNavigation(const std::string& uri) override;
  void DocumentLoaded(const std::string& uri) override;
  bool ClaimContextMenu(POINT at) override;
  bool SilentDialogs() override;

  std::unique_ptr<WebView> view_;
  ComRef<BrowserEvents> events_;
  HostSite site_;
  HWND window_ = nullptr;  // where the page is shown while active in place
  RECT position_{};
};

}  // namespace browser
