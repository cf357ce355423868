// Hosting the HTML control: the host's UI handler and its options.
#pragma once
#include <oleidl.h>
#include <oaidl.h>

// Handed across these interfaces but never used by the program.
struct IDropTarget;
// The name alone is enough for the pointer parameters below; a call through one would need the
// full definition.
struct IDataObject;
struct IOleCommandTarget;

DEFINE_GUID(IID_IDocHostUIHandler, 0xBD3F23C0, 0xD43E, 0x11CF, 0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE,
            0x1A);
// Differs from IID_IDocHostUIHandler in the first field only, so telling the two apart takes a
// comparison of the whole GUID.
DEFINE_GUID(IID_IDocHostShowUI, 0xC4D244B0, 0xD43E, 0x11CF, 0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A);

// The menu a right click in the page asks for (ShowContextMenu's id).
#define CONTEXT_MENU_DEFAULT 0

// Single bits, to be OR-ed into dwFlags: both together give 0x00200008.
#define DOCHOSTUIFLAG_SCROLL_NO 0x00000008
#define DOCHOSTUIFLAG_NO3DOUTERBORDER 0x00200000

// GetHostInfo receives a pointer to this and the host fills it in place; cbSize is the structure's
// size in bytes.
typedef struct _DOCHOSTUIINFO {
  ULONG cbSize;
  DWORD dwFlags;
  DWORD dwDoubleClick;
  OLECHAR* pchHostCss;
  OLECHAR* pchHostNS;
} DOCHOSTUIINFO;

// The order of the methods is the interface: callers reach them by their place in the vtable,
// after IUnknown's three. Moving, adding or dropping one sends later calls to the wrong method.
// All are pure, so a host defines even those it has no use for.
struct IDocHostUIHandler : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD id, POINT* point, IUnknown* commandTarget,
                                                    IDispatch* object) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowUI(DWORD id, IOleInPlaceActiveObject* activeObject,
                                           IOleCommandTarget* commandTarget, IOleInPlaceFrame* frame,
                                           IOleInPlaceUIWindow* document) = 0;
  virtual HRESULT STDMETHODCALLTYPE HideUI() = 0;
  virtual HRESULT STDMETHODCALLTYPE UpdateUI() = 0;
  virtual HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window,
                                                 BOOL frameWindow) = 0;
  virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg, const GUID* commandGroup,
                                                         DWORD commandId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* key, DWORD reserved) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget* dropTarget, IDropTarget** replacement) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** external) = 0;
  virtual HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD translate, LPWSTR urlIn, LPWSTR* urlOut) = 0;
  virtual HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject* object, IDataObject** replacement) = 0;
};

// An interface of its own beside IDocHostUIHandler, with its own id, so a host answers for it
// separately in QueryInterface.
struct IDocHostShowUI : public IUnknown {
  // The HRESULT says whether the host dealt with the message; the button a message box would have
  // returned goes back through `result`.
  virtual HRESULT STDMETHODCALLTYPE ShowMessage(HWND window, LPOLESTR text, LPOLESTR caption, DWORD type,
                                                LPOLESTR helpFile, DWORD helpContext, LRESULT* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowHelp(HWND window, LPOLESTR helpFile, UINT command, DWORD data,
                                             POINT mouse, IDispatch* objectHit) = 0;
};
