// The document now shown in the control, its collection of all elements and
// an element found in it.
#pragma once

#include <mshtml.h>

#include "browser/com_object.h"
#include "browser/web_browser.h"

namespace browser {

// Each keeps the control alive; once it is closed they answer E_FAIL.
class HtmlDocument final : public DispatchObject<IHTMLDocument2> {
 public:
  explicit HtmlDocument(WebBrowser* browser) : browser_(ComRef<WebBrowser>::Share(browser)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  HRESULT STDMETHODCALLTYPE get_all(IHTMLElementCollection** all) override;
  // The colour is a VT_BSTR as HTML writes colours ("#rrggbb", a name).
  HRESULT STDMETHODCALLTYPE put_bgColor(VARIANT colour) override;

 private:
  ComRef<WebBrowser> browser_;
};

class ElementCollection final : public DispatchObject<IHTMLElementCollection> {
 public:
  explicit ElementCollection(WebBrowser* browser) : browser_(ComRef<WebBrowser>::Share(browser)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  // The element whose id or name is `name` (a VT_BSTR); null when none is.
  HRESULT STDMETHODCALLTYPE item(VARIANT name, VARIANT index, IDispatch** element) override;

 private:
  ComRef<WebBrowser> browser_;
};

class HtmlElement final : public DispatchObject<IHTMLElement> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
};

}  // namespace browser
