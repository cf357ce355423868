// Navigation: the program's own navigations pass, every one the page starts
// is cancelled and handed to the parent, and finished documents are reported.
// The parent hears of both only through posted notifications, never inside a
// call of the control.
#include <cstring>

#include "ansi_text.h"
#include "nav_params.h"
#include "webf.h"
#include "webform.h"

void TWebf::PostNotification(WORD code) const {
  const WORD id = LOWORD(GetWindowLongA(hwnd, GWL_ID));
  PostMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

// Null shows the temporary file written since Ready. With a URL an open
// temporary file is abandoned: closed, queued for deletion and never shown.
void TWebf::Go(LPCSTR url) {
  DeleteStaleFiles();
  if (url == nullptr) {
    if (htmlFile == INVALID_HANDLE_VALUE) {
      OutputDebugStringA("Webform error: tried to Go, but haven't yet Ready/Set");
      return;
    }
    url = htmlPath;
  }
  if (htmlFile != INVALID_HANDLE_VALUE) {
    CloseHandle(htmlFile);
    htmlFile = INVALID_HANDLE_VALUE;
    staleFiles.push_back(htmlPath);
  }
  BSTR wideUrl = AnsiToBstr(url);
  VARIANT navigateFlags;
  VariantInit(&navigateFlags);
  navigateFlags.vt = VT_I4;
  navigateFlags.lVal = 0;
  flags = WEBF_PASSNEXT | WEBF_LOADING | WEBF_INGO;
  browser->Navigate(wideUrl, &navigateFlags, nullptr, nullptr, nullptr);
  SysFreeString(wideUrl);
  // A document that completed inside Navigate is reported now, once.
  if (!(flags & WEBF_LOADING)) PostNotification(WEBFN_DOCUMENTCOMPLETE);
  flags &= ~WEBF_INGO;
}

void TWebf::BeforeNavigate2(BSTR url, VARIANT_BOOL* cancel) {
  const bool ours = flags & WEBF_PASSNEXT;
  flags &= ~WEBF_PASSNEXT;
  if (ours) return;
  *cancel = VARIANT_TRUE;
  navUrl = BstrToAnsi(url);
  navParams = std::make_unique<char[]>(std::strlen(navUrl.get()) + 2);
  DecodeNavParams(navUrl.get(), navParams.get());
  PostNotification(WEBFN_NAVIGATE);
}

void TWebf::DocumentComplete() {
  flags &= ~WEBF_LOADING;
  if (!(flags & WEBF_INGO)) PostNotification(WEBFN_DOCUMENTCOMPLETE);
}

LPCSTR TWebf::GetNavParam(LPCSTR name) const { return FindNavParam(navParams.get(), name); }

IHTMLDocument2* TWebf::GetDocument() {
  IDispatch* shown = nullptr;
  browser->get_Document(&shown);
  if (shown == nullptr) return nullptr;
  IHTMLDocument2* document = nullptr;
  if (FAILED(shown->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document))))
    document = nullptr;
  shown->Release();
  return document;
}

IHTMLElement* TWebf::GetElement(LPCSTR name) {
  if (name == nullptr) return nullptr;
  IHTMLDocument2* document = GetDocument();
  if (document == nullptr) return nullptr;
  IHTMLElementCollection* all = nullptr;
  if (FAILED(document->get_all(&all)) || all == nullptr) {
    document->Release();
    return nullptr;
  }
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_BSTR;
  key.bstrVal = AnsiToBstr(name);
  VARIANT index;
  VariantInit(&index);
  IDispatch* found = nullptr;
  const HRESULT result = all->item(key, index, &found);
  SysFreeString(key.bstrVal);
  IHTMLElement* element = nullptr;
  if (found != nullptr) {
    if (FAILED(result) || FAILED(found->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&element))))
      element = nullptr;
    found->Release();
  }
  all->Release();
  document->Release();
  return element;
}
