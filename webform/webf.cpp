// TWebf's identities, its reference count, and how it embeds and closes the
// web-browser control.
#include "webf.h"

namespace {

// The control's event source, or null when it has none.
IConnectionPoint* FindBrowserEvents(IUnknown* control) {
  IConnectionPointContainer* container = nullptr;
  if (FAILED(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))) ||
      container == nullptr)
    return nullptr;
  IConnectionPoint* point = nullptr;
  if (FAILED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point))) point = nullptr;
  container->Release();
  return point;
}

}  // namespace

// The count starts with the window's reference, so that a control which lets
// go of the host objects while a failed embedding is taken down cannot bring
// the count to zero under the constructor: the window's Release is then the
// one that destroys the object.
TWebf::TWebf(HWND window)
    : refCount(1),
      clientSite(this),
      inPlaceSite(this),
      inPlaceFrame(this),
      dispatch(this),
      docHostUIHandler(this),
      docHostShowUI(this),
      flags(0),
      hwnd(window),
      browser(nullptr),
      adviseCookie(0),
      scrollbars((GetWindowLongA(window, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)) != 0),
      htmlFile(INVALID_HANDLE_VALUE),
      htmlPath() {
  RECT client{};
  GetClientRect(hwnd, &client);
  IOleObject* object = nullptr;
  if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                              reinterpret_cast<void**>(&object))) ||
      object == nullptr)
    return;
  IWebBrowser2* embedded = nullptr;
  if (ActivateInPlace(object, client) && AdviseEvents(object) &&
      SUCCEEDED(object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&embedded))))
    browser = embedded;
  object->Release();
}

bool TWebf::ActivateInPlace(IOleObject* object, const RECT& client) {
  return object->SetClientSite(&clientSite) == S_OK && object->SetHostNames(OLESTR("MyHost"), OLESTR("MyDoc")) == S_OK &&
         OleSetContainedObject(object, TRUE) == S_OK &&
         object->DoVerb(OLEIVERB_SHOW, nullptr, &clientSite, 0, hwnd, &client) == S_OK;
}

// Finding the connection point counts as success; what Advise answers is not
// examined (without events the web view simply never notifies).
bool TWebf::AdviseEvents(IOleObject* object) {
  IConnectionPoint* point = FindBrowserEvents(object);
  if (point == nullptr) return false;
  point->Advise(&dispatch, &adviseCookie);
  point->Release();
  return true;
}

// A temporary file still open for writing is closed, not deleted.
TWebf::~TWebf() {
  DeleteStaleFiles();
  if (htmlFile != INVALID_HANDLE_VALUE) CloseHandle(htmlFile);
}

HRESULT TWebf::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown))
    *object = static_cast<IUnknown*>(this);
  else if (IsEqualIID(riid, IID_IOleClientSite))
    *object = static_cast<IOleClientSite*>(&clientSite);
  else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceSite))
    *object = static_cast<IOleInPlaceSite*>(&inPlaceSite);
  else if (IsEqualIID(riid, IID_IOleInPlaceUIWindow) || IsEqualIID(riid, IID_IOleInPlaceFrame))
    *object = static_cast<IOleInPlaceFrame*>(&inPlaceFrame);
  else if (IsEqualIID(riid, IID_IDispatch))
    *object = static_cast<IDispatch*>(&dispatch);
  else if (IsEqualIID(riid, IID_IDocHostUIHandler))
    *object = static_cast<IDocHostUIHandler*>(&docHostUIHandler);
  else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG TWebf::AddRef() { return InterlockedIncrement(&refCount); }

ULONG TWebf::Release() {
  const LONG count = InterlockedDecrement(&refCount);
  if (count == 0) delete this;
  return count;
}

void TWebf::CloseBrowser() {
  if (browser == nullptr) return;
  if (IConnectionPoint* point = FindBrowserEvents(browser)) {
    point->Unadvise(adviseCookie);
    point->Release();
  }
  IOleObject* object = nullptr;
  if (FAILED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) object = nullptr;
  browser->Release();
  browser = nullptr;
  if (object != nullptr) {
    object->Close(OLECLOSE_NOSAVE);
    object->Release();
  }
}
