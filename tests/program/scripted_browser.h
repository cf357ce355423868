// A stand-in for the system web-browser control, served in this process for
// CLSID_WebBrowser through CoRegisterClassObject. A test writes the script
// before it creates a web view, then plays the page (navigations it starts,
// documents that complete) and reads what the host did. Like the control, it
// calls the host back from inside the host's calls.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <ole2.h>

#include <string>
#include <vector>

namespace scripted {

// The step of the embedding at which the control refuses.
enum class Refusal { None, Creation, ClientSite, HostNames, Containment, Verb, ConnectionPoint, WebBrowser };

struct Script {
  Refusal refusal = Refusal::None;
  bool asksBeforeNavigate = true;        // Navigate raises BeforeNavigate2 for the host's own navigation
  bool completesInsideNavigate = false;  // the document completes before Navigate returns
  std::u16string startsInsideNavigate;   // then the page starts this navigation, still inside
  bool hasDocument = true;               // get_Document yields a document
  std::vector<std::u16string> elements;  // the names and ids the document's collection finds
};

// Counts the objects of the stand-in that are alive.
class Counted {
 public:
  Counted();
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  virtual ~Counted();
};

// IDispatch without type information or late-bound members.
template <typename Interface>
class NoAutomation : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

class Document;

class Browser final : public IOleObject,
                      public IOleInPlaceObject,
                      public IConnectionPointContainer,
                      public IConnectionPoint,
                      public NoAutomation<IWebBrowser2>,
                      public IRunnableObject,
                      public Counted {
 public:
  // The page's side: raise the events as the control would.
  bool PageNavigates(const std::u16string& url);  // true when the host cancelled it
  void CompleteDocument();
  HRESULT Raise(DISPID id, DISPPARAMS& params);

  // What the host did.
  std::u16string hostApp, hostDoc;
  BOOL contained = FALSE;
  LONG verb = 0;
  HWND verbParent = nullptr;
  RECT verbRect{};
  HWND siteWindow = nullptr, frameWindow = nullptr;
  RECT contextPosition{}, contextClip{};
  OLEINPLACEFRAMEINFO frameInfo{};
  DOCHOSTUIINFO hostInfo{};  // as GetHostInfo left it during DoVerb
  VARIANT ambientDownloadControl{};
  DWORD advisedCookie = 0, unadvisedCookie = 0;
  DWORD closeOption = ~0u;
  RECT objectPosition{}, objectClip{};  // from the last SetObjectRects
  VARIANT navigateFlags{};
  bool navigateExtrasNull = true;         // no frame, post data or headers were given
  std::vector<std::u16string> loaded;     // navigations that went ahead
  std::vector<std::u16string> cancelled;  // navigations the host cancelled
  Document* document = nullptr;

  // Held from SetClientSite, DoVerb and Advise until Close or Unadvise.
  IOleClientSite* site = nullptr;
  IOleInPlaceSite* inPlaceSite = nullptr;
  IDispatch* sink = nullptr;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* clientSite) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR containerApp, LPCOLESTR containerObject) override;
  HRESULT STDMETHODCALLTYPE Close(DWORD saveOption) override;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verbId, LPMSG msg, IOleClientSite* activeSite, LONG index,
                                   HWND parent, LPCRECT position) override;
  // IOleInPlaceObject
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enterMode) override;
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) override;
  // IConnectionPointContainer, IConnectionPoint
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* eventSink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  // IWebBrowser2
  HRESULT STDMETHODCALLTYPE Navigate(BSTR url, VARIANT* flags, VARIANT* targetFrameName, VARIANT* postData,
                                     VARIANT* headers) override;
  HRESULT STDMETHODCALLTYPE get_Document(IDispatch** shown) override;
  HRESULT STDMETHODCALLTYPE put_Width(LONG width) override;
  HRESULT STDMETHODCALLTYPE put_Height(LONG height) override;
  // IRunnableObject
  HRESULT STDMETHODCALLTYPE SetContainedObject(BOOL isContained) override;

  ~Browser() override;

 private:
  void AskHost();
  void ReleaseHost();

  LONG references_ = 1;
  RECT extent_{};
};

// The document is its own collection of elements.
class Document final : public NoAutomation<IHTMLDocument2>,
                       public NoAutomation<IHTMLElementCollection>,
                       public Counted {
 public:
  std::u16string colour;                   // from put_bgColor
  std::vector<VARTYPE> itemArgumentTypes;  // name and index of the last item call
  LONG references = 1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE get_all(IHTMLElementCollection** all) override;
  HRESULT STDMETHODCALLTYPE put_bgColor(VARIANT value) override;
  HRESULT STDMETHODCALLTYPE item(VARIANT name, VARIANT index, IDispatch** element) override;
};

// Registers the class object once per process and starts a new script; the
// browsers made from now on follow it.
Script& Reset();
// The browser made last, while it is alive.
Browser* LastBrowser();
// Browsers, documents and elements alive.
int LiveObjects();
// The embedding and closing calls made on the browsers since Reset, in order.
const std::vector<std::string>& Calls();
// The IUnknown of the last client site handed to SetClientSite since Reset.
IUnknown* HostIdentity();

}  // namespace scripted
