/*
 * Answers calls on the document, its collection and its elements from the page the control holds
 * at that moment. The document and the collection look the page up through View() on each call
 * instead of storing it, because closing the control deletes the page while callers may still hold
 * these objects.
 */
#include "browser/html_document.h"

#include "browser/text.h"

namespace browser {
namespace {

// The identities of an object reached through one dispatch interface.
template <typename Interface>
HRESULT AnswerFor(Interface* object, REFIID own, REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  // One pointer serves all three identities, since each of these interfaces derives from IDispatch
  // and so from IUnknown.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, own))
    return HandOut(object, out);
  *out = nullptr;
  return E_NOINTERFACE;
}

}  // namespace

HRESULT HtmlDocument::QueryInterface(REFIID riid, void** object) {
  return AnswerFor<IHTMLDocument2>(this, IID_IHTMLDocument2, riid, object);
}

HRESULT HtmlDocument::get_all(IHTMLElementCollection** all) {
  if (all == nullptr) return E_POINTER;
  *all = nullptr;
  if (browser_->View() == nullptr) return E_FAIL;
  *all = new ElementCollection(browser_.Get());
  return S_OK;
}

HRESULT HtmlDocument::put_bgColor(VARIANT colour) {
  if (colour.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
  WebView* view = browser_->View();
  if (view == nullptr) return E_FAIL;
  view->SetPageColour(Utf8FromBstr(colour.bstrVal));
  return S_OK;
}

HRESULT ElementCollection::QueryInterface(REFIID riid, void** object) {
  return AnswerFor<IHTMLElementCollection>(this, IID_IHTMLElementCollection, riid, object);
}

HRESULT ElementCollection::item(VARIANT name, VARIANT, IDispatch** element) {
  if (element == nullptr) return E_POINTER;
  *element = nullptr;
  if (name.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
  WebView* view = browser_->View();
  if (view == nullptr) return E_FAIL;
  // HasElement runs the GUI thread's events while it waits, so `view` is not used after it
  // returns. An unknown name is no failure: the result is S_OK with a null element.
  if (view->HasElement(Utf8FromBstr(name.bstrVal))) *element = new HtmlElement;
  return S_OK;
}

HRESULT HtmlElement::QueryInterface(REFIID riid, void** object) {
  return AnswerFor<IHTMLElement>(this, IID_IHTMLElement, riid, object);
}

}  // namespace browser
