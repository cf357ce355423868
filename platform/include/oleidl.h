// OLE embedding: the container's client site, in-place site and frame, and
// the embedded object's calls that a container makes.
#pragma once
#include <objbase.h>
#include <winuser.h>

// Handed across these interfaces but never used by the program.
struct IMoniker;
struct IOleContainer;
struct IOleInPlaceActiveObject;

// QueryInterface compares these ids bit for bit, so a changed digit makes the interface
// unobtainable.
DEFINE_GUID(IID_IOleObject, 0x00000112, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IOleInPlaceObject, 0x00000113, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);
DEFINE_GUID(IID_IOleWindow, 0x00000114, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IOleInPlaceUIWindow, 0x00000115, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);
DEFINE_GUID(IID_IOleInPlaceFrame, 0x00000116, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IOleClientSite, 0x00000118, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IOleInPlaceSite, 0x00000119, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

typedef enum tagOLECLOSE { OLECLOSE_SAVEIFDIRTY = 0, OLECLOSE_NOSAVE = 1, OLECLOSE_PROMPTSAVE = 2 } OLECLOSE;

// Here the four RECT fields are widths taken from each side, not coordinates: {0, 30, 0, 20} asks
// for 30 pixels at the top and 20 at the bottom.
typedef RECT BORDERWIDTHS;
typedef LPRECT LPBORDERWIDTHS;
typedef LPCRECT LPCBORDERWIDTHS;

typedef struct tagOleMenuGroupWidths {
  // Counts of menus per group, container and object taking turns: the container fills entries 0, 2
  // and 4, the object 1, 3 and 5.
  LONG width[6];
} OLEMENUGROUPWIDTHS, *LPOLEMENUGROUPWIDTHS;
typedef HGLOBAL HOLEMENU;

typedef struct tagOIFI {
  // Size of the structure in bytes: 32 with 8-byte pointers, which is 4 + 4 + 8 + 8 + 4 plus 4 of
  // tail padding.
  UINT cb;
  BOOL fMDIApp;
  HWND hwndFrame;
  HACCEL haccel;
  UINT cAccelEntries;
} OLEINPLACEFRAMEINFO, *LPOLEINPLACEFRAMEINFO;

// Implemented by the container and given to the object through SetClientSite. The order of the
// virtual methods is the vtable layout, so container and object must be built with the same order.
struct IOleClientSite : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SaveObject() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD whichMoniker, IMoniker** moniker) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowObject() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL show) = 0;
  virtual HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() = 0;
};

struct IOleWindow : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) = 0;
  virtual HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enterMode) = 0;
};

struct IOleInPlaceUIWindow : public IOleWindow {
  virtual HRESULT STDMETHODCALLTYPE GetBorder(LPRECT border) = 0;
  // Only asks whether the space could be granted; SetBorderSpace is the call that takes it.
  virtual HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS widths) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS widths) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* activeObject,
                                                    LPCOLESTR objectName) = 0;
};

struct IOleInPlaceFrame : public IOleInPlaceUIWindow {
  virtual HRESULT STDMETHODCALLTYPE InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMenu(HMENU shared, HOLEMENU descriptor, HWND activeObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU shared) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR text) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) = 0;
  virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg, WORD id) = 0;
};

// Also implemented by the container. The object calls CanInPlaceActivate, OnInPlaceActivate and
// OnUIActivate in this order while it activates, and OnUIDeactivate before OnInPlaceDeactivate on
// the way back.
struct IOleInPlaceSite : public IOleWindow {
  virtual HRESULT STDMETHODCALLTYPE CanInPlaceActivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnInPlaceActivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnUIActivate() = 0;
  // The frame and document interfaces come back as counted references that the object releases.
  // The document is null when the document window is the frame window itself.
  virtual HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                                     LPRECT position, LPRECT clip,
                                                     LPOLEINPLACEFRAMEINFO frameInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE Scroll(SIZE extent) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL undoable) = 0;
  virtual HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() = 0;
  virtual HRESULT STDMETHODCALLTYPE DiscardUndoState() = 0;
  virtual HRESULT STDMETHODCALLTYPE DeactivateAndUndo() = 0;
  virtual HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT position) = 0;
};

// The embedded object, as far as a container calls it.
struct IOleObject : public IUnknown {
  // Comes before DoVerb, since the object activates through its site. Object and site usually hold
  // references to each other, so the container passes null at the end to break the cycle.
  virtual HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR containerApp, LPCOLESTR containerObject) = 0;
  // Takes one of the OLECLOSE values. Releasing references alone does not shut down a running
  // object, so the container closes it first.
  virtual HRESULT STDMETHODCALLTYPE Close(DWORD saveOption) = 0;
  // OLEIVERB_SHOW from ole2.h is one such verb. The position is in client coordinates of the
  // parent window.
  virtual HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG index,
                                           HWND parent, LPCRECT position) = 0;
};

struct IOleInPlaceObject : public IOleWindow {
  // The position is the object's whole rectangle and the clip the part of it that may show; the
  // container calls this again when its window changes size.
  virtual HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) = 0;
};
