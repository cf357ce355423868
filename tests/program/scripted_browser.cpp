/*
 * Plays the web browser control for the tests: a class factory registered under CLSID_WebBrowser
 * creates Browser objects that load nothing and only record what the host does. Reset registers
 * the factory and restores the default script, whose settings decide which step is refused and
 * what happens inside Navigate. The host then sets its site, activates the control through DoVerb
 * and connects its event sink with Advise. Navigations and completed pages reach the host as
 * events through that sink, and its answers decide whether an address ends up in loaded or
 * cancelled. All of this state is global to the process, with no locking.
 */
#include "scripted_browser.h"

#include <exdispid.h>
#include <mshtmdid.h>

#include <algorithm>

#include "static_class_factory.h"

namespace scripted {
namespace {

Script s_script;
// Holds no reference; the destructor of Browser clears it, so it does not outlive the object.
Browser* s_lastBrowser = nullptr;
// Changed only by the constructor and destructor of Counted. Reset leaves it alone, so an object
// leaked earlier still shows.
int s_liveObjects = 0;
// Kept for comparing addresses only; its reference is released at once, so it must not be called
// through.
IUnknown* s_hostIdentity = nullptr;
std::vector<std::string> s_calls;

constexpr WORD kMethod = 1;       // DISPATCH_METHOD
constexpr WORD kPropertyGet = 2;  // DISPATCH_PROPERTYGET
// The interface argument of IDispatch::Invoke is reserved and has to be the null GUID.
constexpr GUID kNoInterface = {};

// The script names a single step to refuse; the other steps succeed.
HRESULT Refuse(Refusal step) { return s_script.refusal == step ? E_FAIL : S_OK; }

// Puts a counted reference into a slot and releases the old one; a null object just empties the
// slot. AddRef comes first, so that storing the object already held cannot destroy it in between.
template <typename Interface>
void Hold(Interface*& slot, Interface* object) {
  if (object != nullptr) object->AddRef();
  if (slot != nullptr) slot->Release();
  slot = object;
}

// The reference returned belongs to the caller, who has to release it. Null means that the object
// does not offer the interface.
template <typename Interface>
Interface* Ask(IUnknown* object, REFIID riid) {
  Interface* found = nullptr;
  if (FAILED(object->QueryInterface(riid, reinterpret_cast<void**>(&found)))) return nullptr;
  return found;
}

class Element final : public NoAutomation<IHTMLElement>, public Counted {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, IID_IHTMLElement)) {
      *object = static_cast<IHTMLElement*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied because the member is gone after the delete.
    const LONG count = --references_;
    if (count == 0) delete this;
    return count;
  }

 private:
  LONG references_ = 1;
};

// Each creation makes a new Browser and notes it as the latest one; the outer object for
// aggregation is ignored.
class Factory final : public StaticClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** object) override {
    *object = nullptr;
    // A refused creation reports E_OUTOFMEMORY, unlike the other refused steps.
    if (FAILED(Refuse(Refusal::Creation))) return E_OUTOFMEMORY;
    auto* browser = new Browser;
    s_lastBrowser = browser;
    const HRESULT result = browser->QueryInterface(riid, object);
    // Gives up the reference held during creation. The caller keeps the one from QueryInterface,
    // if that succeeded.
    browser->Release();
    return result;
  }
};

// BeforeNavigate2's seven arguments, last first.
struct NavigationEvent {
  // IDispatch passes arguments in reverse, so index 6 is the browser, 5 the URL, 1 to 4 the unused
  // extras and 0 the cancel flag. Several entries point at members of this object, so it must stay
  // in place until the event has been handled.
  explicit NavigationEvent(IDispatch* browser, const std::u16string& url)
      : text(SysAllocString(url.c_str())) {
    for (VARIANT& argument : arguments) VariantInit(&argument);
    urlValue.vt = VT_BSTR;
    // Shares the string with text, which the destructor frees once; the variants themselves are
    // not cleared.
    urlValue.bstrVal = text;
    arguments[6].vt = VT_DISPATCH;
    // Borrowed without AddRef, and so not released in the destructor either.
    arguments[6].pdispVal = browser;
    arguments[5].vt = VT_BYREF | VT_VARIANT;
    arguments[5].pvarVal = &urlValue;
    for (int i = 1; i <= 4; ++i) {
      arguments[i].vt = VT_BYREF | VT_VARIANT;
      arguments[i].pvarVal = &empty;
    }
    arguments[0].vt = VT_BYREF | VT_BOOL;
    // The sink answers by writing VARIANT_TRUE through this pointer.
    arguments[0].pboolVal = &cancel;
  }
  ~NavigationEvent() { SysFreeString(text); }

  BSTR text;
  VARIANT urlValue{}, empty{};
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT arguments[7];
  DISPPARAMS params{arguments, nullptr, 7, 0};
};

}  // namespace

Counted::Counted() { ++s_liveObjects; }
Counted::~Counted() { --s_liveObjects; }

// The factory is static and registered on the first call only, so it serves for the whole process.
// The script is assigned in place, so a reference from an earlier call stays valid but sees the
// defaults again. The latest browser and the count of live objects are kept, as they describe
// objects that may still exist.
Script& Reset() {
  static Factory s_factory;
  static const bool registered = [] {
    DWORD cookie = 0;
    return SUCCEEDED(CoRegisterClassObject(CLSID_WebBrowser, &s_factory, CLSCTX_INPROC_SERVER,
                                           REGCLS_MULTIPLEUSE, &cookie));
  }();
  (void)registered;
  s_script = Script();
  s_hostIdentity = nullptr;
  s_calls.clear();
  return s_script;
}

Browser* LastBrowser() { return s_lastBrowser; }
int LiveObjects() { return s_liveObjects; }
IUnknown* HostIdentity() { return s_hostIdentity; }
const std::vector<std::string>& Calls() { return s_calls; }

Browser::~Browser() {
  // Covers a browser that is destroyed without Close; after Close the slots are already empty.
  ReleaseHost();
  if (document != nullptr) document->Release();
  // An older browser that goes away must not clear the entry of a newer one.
  if (s_lastBrowser == this) s_lastBrowser = nullptr;
}

void Browser::ReleaseHost() {
  // The type is spelled out because it cannot be deduced from nullptr.
  Hold<IOleInPlaceSite>(inPlaceSite, nullptr);
  Hold<IOleClientSite>(site, nullptr);
  Hold<IDispatch>(sink, nullptr);
}

// Each cast selects the base whose method table the caller expects. IUnknown is answered through
// IOleObject every time, so comparing identities works. Refusing WebBrowser withholds IDispatch
// together with IWebBrowser2.
HRESULT Browser::QueryInterface(REFIID riid, void** object) {
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject))
    *object = static_cast<IOleObject*>(this);
  else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceObject))
    *object = static_cast<IOleInPlaceObject*>(this);
  else if (IsEqualIID(riid, IID_IConnectionPointContainer))
    *object = static_cast<IConnectionPointContainer*>(this);
  else if ((IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IWebBrowser2)) &&
           s_script.refusal != Refusal::WebBrowser)
    *object = static_cast<IWebBrowser2*>(this);
  else if (IsEqualIID(riid, IID_IRunnableObject))
    *object = static_cast<IRunnableObject*>(this);
  else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG Browser::AddRef() { return ++references_; }

ULONG Browser::Release() {
  const LONG count = --references_;
  if (count == 0) delete this;
  return count;
}

HRESULT Browser::SetClientSite(IOleClientSite* clientSite) {
  s_calls.push_back("SetClientSite");
  if (IUnknown* identity = Ask<IUnknown>(clientSite, IID_IUnknown)) {
    // Noted before the refusal below, so the host can be identified even when its site is turned
    // down.
    s_hostIdentity = identity;
    identity->Release();
  }
  if (FAILED(Refuse(Refusal::ClientSite))) return E_FAIL;
  Hold(site, clientSite);
  return S_OK;
}

// Call and names are recorded before the answer, so a refused step can still be examined.
HRESULT Browser::SetHostNames(LPCOLESTR containerApp, LPCOLESTR containerObject) {
  s_calls.push_back("SetHostNames");
  hostApp = containerApp;
  hostDoc = containerObject;
  return Refuse(Refusal::HostNames);
}

HRESULT Browser::SetContainedObject(BOOL isContained) {
  s_calls.push_back("SetContainedObject");
  contained = isContained;
  return Refuse(Refusal::Containment);
}

// Activates in place as the control does: it asks the site for its window,
// its frame and its options.
HRESULT Browser::DoVerb(LONG verbId, LPMSG, IOleClientSite* activeSite, LONG, HWND parent, LPCRECT position) {
  s_calls.push_back("DoVerb");
  if (FAILED(Refuse(Refusal::Verb))) return E_FAIL;
  verb = verbId;
  verbParent = parent;
  verbRect = *position;
  // A working copy that put_Width and put_Height change later; verbRect keeps the original.
  extent_ = *position;
  // Ask already returns a counted reference, which ReleaseHost gives back.
  inPlaceSite = Ask<IOleInPlaceSite>(activeSite, IID_IOleInPlaceSite);
  // Compared with S_OK because a site declines with S_FALSE, which is also a success code.
  if (inPlaceSite == nullptr || inPlaceSite->CanInPlaceActivate() != S_OK) return E_FAIL;
  inPlaceSite->OnInPlaceActivate();
  inPlaceSite->GetWindow(&siteWindow);
  IOleInPlaceFrame* frame = nullptr;
  // An invalid but non-null value: a host without a document window has to overwrite it with null,
  // and if it does not, the check below logs that.
  IOleInPlaceUIWindow* documentWindow = reinterpret_cast<IOleInPlaceUIWindow*>(1);
  frameInfo.cb = sizeof frameInfo;
  // Filled in beforehand, like the entry count, so that a host leaving these members untouched can
  // be noticed.
  frameInfo.haccel = reinterpret_cast<HACCEL>(1);
  frameInfo.cAccelEntries = 9;
  inPlaceSite->GetWindowContext(&frame, &documentWindow, &contextPosition, &contextClip, &frameInfo);
  if (frame != nullptr) {
    frame->GetWindow(&frameWindow);
    frame->Release();
  }
  if (documentWindow != nullptr) s_calls.push_back("document window handed out");
  AskHost();
  return S_OK;
}

// The UI handler's options, over prefilled members that must stay, and the
// ambient download control.
void Browser::AskHost() {
  if (auto* handler = Ask<IDocHostUIHandler>(site, IID_IDocHostUIHandler)) {
    hostInfo = {sizeof hostInfo, 0x7, 0x5, nullptr, nullptr};
    handler->GetHostInfo(&hostInfo);
    handler->Release();
  }
  if (auto* ambient = Ask<IDispatch>(site, IID_IDispatch)) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Read as a property without arguments; the result stays in ambientDownloadControl.
    ambient->Invoke(DISPID_AMBIENT_DLCONTROL, kNoInterface, 0, kPropertyGet, &none, &ambientDownloadControl,
                    nullptr, nullptr);
    ambient->Release();
  }
}

HRESULT Browser::Close(DWORD saveOption) {
  s_calls.push_back("Close");
  closeOption = saveOption;
  // Host and control hold references to each other, so the control must let go here or neither
  // would be freed. The event sink is dropped too, even without Unadvise.
  ReleaseHost();
  return S_OK;
}

HRESULT Browser::GetWindow(HWND* window) {
  *window = siteWindow;
  return S_OK;
}

HRESULT Browser::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

HRESULT Browser::SetObjectRects(LPCRECT position, LPCRECT clip) {
  objectPosition = *position;
  objectClip = *clip;
  return S_OK;
}

HRESULT Browser::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  *point = nullptr;
  if (!IsEqualIID(riid, DIID_DWebBrowserEvents2) || s_script.refusal == Refusal::ConnectionPoint)
    return E_FAIL;
  *point = static_cast<IConnectionPoint*>(this);
  // The browser is its own connection point, so the caller's reference counts on the browser.
  AddRef();
  return S_OK;
}

HRESULT Browser::Advise(IUnknown* eventSink, DWORD* cookie) {
  s_calls.push_back("Advise");
  if (sink != nullptr) return E_FAIL;  // one sink at a time
  // A sink that offers no IDispatch leaves the slot null; Advise still succeeds, but Raise will
  // then fail.
  sink = Ask<IDispatch>(eventSink, IID_IDispatch);
  *cookie = advisedCookie = 0x5EED;
  return S_OK;
}

HRESULT Browser::Unadvise(DWORD cookie) {
  s_calls.push_back("Unadvise");
  // The cookie is only recorded and the sink is released whatever its value; tests can compare it
  // with advisedCookie.
  unadvisedCookie = cookie;
  Hold<IDispatch>(sink, nullptr);
  return S_OK;
}

HRESULT Browser::Raise(DISPID id, DISPPARAMS& params) {
  if (sink == nullptr) return E_FAIL;
  return sink->Invoke(id, kNoInterface, 0, kMethod, &params, nullptr, nullptr, nullptr);
}

// Plays a link followed by the page itself. The sink decides: if it sets the cancel flag, the
// address goes into cancelled and the result is true. With no sink connected the flag stays false
// and the address counts as loaded.
bool Browser::PageNavigates(const std::u16string& url) {
  NavigationEvent event(static_cast<IWebBrowser2*>(this), url);
  Raise(DISPID_BEFORENAVIGATE2, event.params);
  const bool stopped = event.cancel == VARIANT_TRUE;
  (stopped ? cancelled : loaded).push_back(url);
  return stopped;
}

void Browser::CompleteDocument() {
  NavigationEvent event(static_cast<IWebBrowser2*>(this), loaded.empty() ? u"" : loaded.back());
  // Starts at index 5 with a count of 2, which leaves the URL first and the browser second, again
  // in reverse order.
  DISPPARAMS params{&event.arguments[5], nullptr, 2, 0};  // the browser and the URL
  Raise(DISPID_DOCUMENTCOMPLETE, params);
}

HRESULT Browser::Navigate(BSTR url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData,
                          VARIANT* headers) {
  // Copied so that it can be read after the call; null flags are recorded as an empty variant.
  navigateFlags = flags != nullptr ? *flags : VARIANT{};
  navigateExtrasNull = targetFrameName == nullptr && postData == nullptr && headers == nullptr;
  const std::u16string target = url != nullptr ? url : u"";
  if (s_script.asksBeforeNavigate) {
    NavigationEvent event(static_cast<IWebBrowser2*>(this), target);
    Raise(DISPID_BEFORENAVIGATE2, event.params);
    if (event.cancel == VARIANT_TRUE) {
      cancelled.push_back(target);
      // Cancelling is not an error for the caller; the page is just neither loaded nor completed.
      return S_OK;
    }
  }
  // Must come before CompleteDocument, which reports the last entry of this list as its URL.
  loaded.push_back(target);
  if (s_script.completesInsideNavigate) CompleteDocument();
  if (!s_script.startsInsideNavigate.empty()) PageNavigates(s_script.startsInsideNavigate);
  return S_OK;
}

// Success with a null document is a possible answer, so the host has to check both. The document
// is made on first request and reused afterwards, so its colour lasts across calls.
HRESULT Browser::get_Document(IDispatch** shown) {
  *shown = nullptr;
  if (!s_script.hasDocument) return S_OK;
  if (document == nullptr) document = new Document;
  *shown = static_cast<IHTMLDocument2*>(document);
  // This reference is the caller's; the one from creation remains the browser's until its
  // destructor.
  document->AddRef();
  return S_OK;
}

HRESULT Browser::put_Width(LONG width) {
  // With the left edge at 0, a width of 510 puts the right edge at 510. The site is only told of
  // the wish; objectPosition changes when the host answers with SetObjectRects.
  extent_.right = extent_.left + width;
  if (inPlaceSite != nullptr) inPlaceSite->OnPosRectChange(&extent_);
  return S_OK;
}

HRESULT Browser::put_Height(LONG height) {
  extent_.bottom = extent_.top + height;
  if (inPlaceSite != nullptr) inPlaceSite->OnPosRectChange(&extent_);
  return S_OK;
}

// The document is also its own element collection, so both interfaces share one reference count.
HRESULT Document::QueryInterface(REFIID riid, void** object) {
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
      IsEqualIID(riid, IID_IHTMLDocument2))
    *object = static_cast<IHTMLDocument2*>(this);
  else if (IsEqualIID(riid, IID_IHTMLElementCollection))
    *object = static_cast<IHTMLElementCollection*>(this);
  else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG Document::AddRef() { return ++references; }

ULONG Document::Release() {
  const LONG count = --references;
  if (count == 0) delete this;
  return count;
}

HRESULT Document::get_all(IHTMLElementCollection** all) {
  *all = static_cast<IHTMLElementCollection*>(this);
  AddRef();
  return S_OK;
}

HRESULT Document::put_bgColor(VARIANT value) {
  // Only a string is accepted, so a colour passed as a number is refused and the earlier one
  // stays.
  if (value.vt != VT_BSTR) return E_INVALIDARG;
  colour = value.bstrVal;
  return S_OK;
}

// Looks the name up in the script's list, matching it exactly; the index is ignored apart from its
// type, which is recorded with the name's. An unknown name gives success with a null element,
// while a known one gives a new Element whose first reference is the caller's.
HRESULT Document::item(VARIANT name, VARIANT index, IDispatch** element) {
  itemArgumentTypes = {name.vt, index.vt};
  *element = nullptr;
  // The type is tested first, because bstrVal has a meaning only in a string variant.
  if (name.vt != VT_BSTR ||
      std::ranges::find(s_script.elements, std::u16string(name.bstrVal)) == s_script.elements.end())
    return S_OK;
  *element = static_cast<IHTMLElement*>(new Element);
  return S_OK;
}

}  // namespace scripted
