// The "WebformClass" window: it owns one TWebf while a browser is embedded,
// and turns the parent's messages into the TWebf's operations.
#include <string>

#include "webf.h"
#include "webform.h"

const char WEBFORM_CLASS[] = "WebformClass";

// The browser covers the whole client area: no background, cursor or icon.
ATOM RegisterWebformClass() {
  WNDCLASSEXA windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WebformWndProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = WEBFORM_CLASS;
  return RegisterClassExA(&windowClass);
}

namespace {

// Registered before the entry point runs. A failure shows later, as a
// failing CreateWindowExA.
[[maybe_unused]] const ATOM s_webformClass = RegisterWebformClass();

TWebf* WebfOf(HWND window) { return reinterpret_cast<TWebf*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// Creation never fails here: without a browser the window keeps no object
// and answers everything as DefWindowProcA does.
void OnCreate(HWND window, const CREATESTRUCTA* create) {
  TWebf* webf = new TWebf(window);  // carrying the window's reference
  if (webf->browser == nullptr) {
    webf->Release();
    webf = nullptr;
  }
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(webf));
  // The page shows its own scroll bars if it may (TWebf noted the wish).
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  if (style & (WS_VSCROLL | WS_HSCROLL))
    SetWindowLongA(window, GWL_STYLE, style & ~(WS_VSCROLL | WS_HSCROLL));
  if (webf != nullptr && create->lpszName != nullptr && create->lpszName[0] != '\0')
    webf->Go(create->lpszName);
}

// The window lets go of the object before closing the browser, so that
// nothing reaches it through the window while the control is taken down.
void OnDestroy(HWND window, TWebf* webf) {
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  webf->CloseBrowser();
  webf->Release();
}

// The text may be the web view's own navUrl, which a navigation the page
// starts inside Navigate would free: the window stores a copy.
LRESULT OnSetText(HWND window, TWebf* webf, WPARAM wParam, LPCSTR text) {
  if (text == nullptr) {
    webf->Go(nullptr);
    return DefWindowProcA(window, WM_SETTEXT, wParam, 0);
  }
  const std::string kept = text;
  webf->Go(kept.c_str());
  return DefWindowProcA(window, WM_SETTEXT, wParam, reinterpret_cast<LPARAM>(kept.c_str()));
}

}  // namespace

LRESULT CALLBACK WebformWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    OnCreate(window, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    return DefWindowProcA(window, message, wParam, lParam);
  }
  TWebf* webf = WebfOf(window);
  if (webf == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  const auto text = reinterpret_cast<LPCSTR>(lParam);
  switch (message) {
    case WM_DESTROY:
      OnDestroy(window, webf);
      break;
    case WM_SIZE:
      webf->browser->put_Width(LOWORD(lParam));
      webf->browser->put_Height(HIWORD(lParam));
      break;
    case WM_SETTEXT:
      return OnSetText(window, webf, wParam, text);
    case WEBFM_READY:
      return reinterpret_cast<LRESULT>(webf->Ready());
    case WEBFM_SET:
      return webf->Set(text);
    case WEBFM_GETNAVURL:
      return reinterpret_cast<LRESULT>(webf->navUrl.get());
    case WEBFM_GETNAVPARAM:
      return reinterpret_cast<LRESULT>(webf->GetNavParam(text));
    case WEBFM_GETDOCUMENT:
      return reinterpret_cast<LRESULT>(webf->GetDocument());
    case WEBFM_GETBROWSER:
      webf->browser->AddRef();
      return reinterpret_cast<LRESULT>(webf->browser);
    case WEBFM_GETELEMENT:
      return reinterpret_cast<LRESULT>(webf->GetElement(text));
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
