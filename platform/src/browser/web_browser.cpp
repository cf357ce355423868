#include "browser/web_browser.h"

#include <glib.h>
#include <mshtmdid.h>
#include <mshtmhst.h>
#include <nativehost.h>

#include "browser/html_document.h"
#include "browser/text.h"

namespace browser {
namespace {

// A path names a file, as in a location bar; anything else is a URL.
std::string NavigationUri(const std::string& text) {
  if (!g_path_is_absolute(text.c_str())) return text;
  std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(text.c_str(), nullptr, nullptr), &g_free);
  return uri ? std::string(uri.get()) : std::string();
}

}  // namespace

WebBrowser::WebBrowser()
    : view_(std::make_unique<WebView>(static_cast<WebViewClient&>(*this))), events_(new BrowserEvents) {}

WebBrowser::~WebBrowser() { Close(OLECLOSE_NOSAVE); }

HRESULT WebBrowser::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject))
    return HandOut(static_cast<IOleObject*>(this), object);
  if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceObject))
    return HandOut(static_cast<IOleInPlaceObject*>(this), object);
  if (IsEqualIID(riid, IID_IConnectionPointContainer))
    return HandOut(static_cast<IConnectionPointContainer*>(this), object);
  if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IWebBrowser2))
    return HandOut(static_cast<IWebBrowser2*>(this), object);
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT WebBrowser::SetClientSite(IOleClientSite* site) {
  site_.Attach(site);
  return S_OK;
}

// The names would title a window of the control's own; it has none.
HRESULT WebBrowser::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

// The page goes at once, and with it every reference to the container.
HRESULT WebBrowser::Close(DWORD) {
  if (window_ != nullptr) HostNativeWidget(window_, nullptr);
  window_ = nullptr;
  view_.reset();
  site_.DeactivateInPlace();
  site_.Attach(nullptr);
  events_->Clear();
  return S_OK;
}

// Shown in place: the page takes the place of the site's window and is
// visible when that window is.
HRESULT WebBrowser::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND, LPCRECT position) {
  if (verb != OLEIVERB_SHOW) return E_NOTIMPL;
  if (!view_) return E_FAIL;
  if (window_ != nullptr) return S_OK;  // shown already
  HWND window = nullptr;
  RECT context{};
  if (!site_.ActivateInPlace(activeSite, &window, &context)) return E_FAIL;
  if (!HostNativeWidget(window, view_->Widget())) {
    site_.DeactivateInPlace();
    return E_FAIL;
  }
  window_ = window;
  position_ = position != nullptr ? *position : context;
  view_->AllowScrollBars(!(site_.HostInfoFlags() & DOCHOSTUIFLAG_SCROLL_NO));
  return S_OK;
}

HRESULT WebBrowser::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = window_;
  return window_ != nullptr ? S_OK : E_FAIL;
}

HRESULT WebBrowser::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// The page always fills the window it is shown in; the rectangle is where
// put_Width and put_Height start from.
HRESULT WebBrowser::SetObjectRects(LPCRECT position, LPCRECT) {
  if (position == nullptr) return E_POINTER;
  position_ = *position;
  return S_OK;
}

HRESULT WebBrowser::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  if (!IsEqualIID(riid, DIID_DWebBrowserEvents2)) return CONNECT_E_NOCONNECTION;
  return HandOut(static_cast<IConnectionPoint*>(events_.Get()), reinterpret_cast<void**>(point));
}

// WebKit decides on a navigation only after the load has begun, so the
// host's own navigation is offered to it here, before the load starts.
HRESULT WebBrowser::Navigate(BSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
  if (!view_) return E_FAIL;
  const std::string uri = NavigationUri(Utf8FromBstr(url));
  if (uri.empty()) return E_INVALIDARG;
  const auto hold = ComRef<IWebBrowser2>::Share(this);
  if (AllowNavigation(uri) && view_) view_->Load(uri);
  return S_OK;
}

HRESULT WebBrowser::get_Document(IDispatch** document) {
  if (document == nullptr) return E_POINTER;
  *document = nullptr;
  if (!view_ || !view_->HasDocument()) return S_FALSE;
  *document = new HtmlDocument(this);
  return S_OK;
}

HRESULT WebBrowser::put_Width(LONG width) {
  RECT position = position_;
  position.right = position.left + width;
  site_.RequestPosition(position);
  return S_OK;
}

HRESULT WebBrowser::put_Height(LONG height) {
  RECT position = position_;
  position.bottom = position.top + height;
  site_.RequestPosition(position);
  return S_OK;
}

// The sinks may close and release the control while they handle an event.
bool WebBrowser::AllowNavigation(const std::string& uri) {
  const auto hold = ComRef<IWebBrowser2>::Share(this);
  const auto events = ComRef<BrowserEvents>::Share(events_.Get());
  return !events->BeforeNavigate2(this, uri);
}

void WebBrowser::DocumentLoaded(const std::string& uri) {
  const auto hold = ComRef<IWebBrowser2>::Share(this);
  const auto events = ComRef<BrowserEvents>::Share(events_.Get());
  events->DocumentComplete(this, uri);
}

bool WebBrowser::ClaimContextMenu(POINT at) { return site_.ClaimContextMenu(at); }

bool WebBrowser::SilentDialogs() { return (site_.DownloadControl() & DLCTL_SILENT) != 0; }

}  // namespace browser
