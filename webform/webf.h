// The browser host: one TWebf per web view window embeds the system
// web-browser control and answers its questions through six nested objects.
// All seven identities share the TWebf's one reference count.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <ole2.h>

#include <memory>
#include <string>
#include <vector>

// Navigation flags.
#define WEBF_PASSNEXT 1  // the next navigation is the program's own and passes
#define WEBF_LOADING 2   // the document asked for by the last Go has not completed
#define WEBF_INGO 4      // Go is inside Navigate: a completion now is Go's to report

class TWebf final : public IUnknown {
 public:
  // The IUnknown of every nested object is its owner's.
  template <typename Interface>
  class TNested : public Interface {
   public:
    explicit TNested(TWebf* owner) : owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
      return owner->QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner->Release(); }

    TWebf* owner;
  };

  class TOleClientSite final : public TNested<IOleClientSite> {
   public:
    using TNested::TNested;
    HRESULT STDMETHODCALLTYPE SaveObject() override;
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** moniker) override;
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override;
    HRESULT STDMETHODCALLTYPE ShowObject() override;
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL show) override;
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override;
  };

  class TOleInPlaceSite final : public TNested<IOleInPlaceSite> {
   public:
    using TNested::TNested;
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enterMode) override;
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override;
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override;
    HRESULT STDMETHODCALLTYPE OnUIActivate() override;
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                               LPRECT position, LPRECT clip,
                                               LPOLEINPLACEFRAMEINFO frameInfo) override;
    HRESULT STDMETHODCALLTYPE Scroll(SIZE extent) override;
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL undoable) override;
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override;
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override;
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override;
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT position) override;
  };

  class TOleInPlaceFrame final : public TNested<IOleInPlaceFrame> {
   public:
    using TNested::TNested;
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enterMode) override;
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT border) override;
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS widths) override;
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS widths) override;
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* activeObject,
                                              LPCOLESTR objectName) override;
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override;
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU shared, HOLEMENU descriptor, HWND activeObject) override;
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU shared) override;
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR text) override;
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg, WORD id) override;
  };

  class TDispatch final : public TNested<IDispatch> {
   public:
    using TNested::TNested;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;
  };

  class TDocHostUIHandler final : public TNested<IDocHostUIHandler> {
   public:
    using TNested::TNested;
    HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD id, POINT* point, IUnknown* commandTarget,
                                              IDispatch* object) override;
    HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override;
    HRESULT STDMETHODCALLTYPE ShowUI(DWORD id, IOleInPlaceActiveObject* activeObject,
                                     IOleCommandTarget* commandTarget, IOleInPlaceFrame* frame,
                                     IOleInPlaceUIWindow* document) override;
    HRESULT STDMETHODCALLTYPE HideUI() override;
    HRESULT STDMETHODCALLTYPE UpdateUI() override;
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) override;
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL activate) override;
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL activate) override;
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window,
                                           BOOL frameWindow) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg, const GUID* commandGroup,
                                                   DWORD commandId) override;
    HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
    HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget* dropTarget, IDropTarget** replacement) override;
    HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** external) override;
    HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD translate, LPWSTR urlIn, LPWSTR* urlOut) override;
    HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject* object, IDataObject** replacement) override;
  };

  // Built with the object but not handed out by QueryInterface: the control
  // runs silently (the ambient download control), so it never asks for it.
  class TDocHostShowUI final : public TNested<IDocHostShowUI> {
   public:
    using TNested::TNested;
    HRESULT STDMETHODCALLTYPE ShowMessage(HWND window, LPOLESTR text, LPOLESTR caption, DWORD type,
                                          LPOLESTR helpFile, DWORD helpContext, LRESULT* result) override;
    HRESULT STDMETHODCALLTYPE ShowHelp(HWND window, LPOLESTR helpFile, UINT command, DWORD data, POINT mouse,
                                       IDispatch* objectHit) override;
  };

  // Embeds the control in `window`. The new object carries the window's
  // reference; `browser` stays null when the embedding failed, and the
  // window then gives that reference back at once.
  explicit TWebf(HWND window);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // Unadvises the event sink and closes the control; the control then lets
  // go of the host objects. Nothing happens without a browser.
  void CloseBrowser();

  // The message protocol of the web view window.
  void Go(LPCSTR url);
  HANDLE Ready();
  DWORD Set(LPCSTR text);
  void DeleteStaleFiles();
  LPCSTR GetNavParam(LPCSTR name) const;
  IHTMLDocument2* GetDocument();
  IHTMLElement* GetElement(LPCSTR name);

  // The control's events.
  void BeforeNavigate2(BSTR url, VARIANT_BOOL* cancel);
  void DocumentComplete();

  LONG refCount;
  TOleClientSite clientSite;
  TOleInPlaceSite inPlaceSite;
  TOleInPlaceFrame inPlaceFrame;
  TDispatch dispatch;
  TDocHostUIHandler docHostUIHandler;
  TDocHostShowUI docHostShowUI;
  DWORD flags;
  HWND hwnd;
  IWebBrowser2* browser;
  DWORD adviseCookie;
  bool scrollbars;
  std::unique_ptr<char[]> navUrl;
  std::unique_ptr<char[]> navParams;
  HANDLE htmlFile;
  char htmlPath[MAX_PATH];
  std::vector<std::string> staleFiles;

 private:
  ~TWebf();  // through Release only

  bool ActivateInPlace(IOleObject* object, const RECT& client);
  bool AdviseEvents(IOleObject* object);
  void PostNotification(WORD code) const;
};
