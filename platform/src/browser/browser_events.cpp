#include "browser/browser_events.h"

#include <exdisp.h>
#include <exdispid.h>
#include <oleauto.h>

#include <algorithm>
#include <iterator>

#include "browser/text.h"

namespace browser {
namespace {

// The URL argument: a VARIANT by reference that holds the string.
class UrlArgument {
 public:
  explicit UrlArgument(const std::string& url) {
    VariantInit(&value_);
    value_.vt = VT_BSTR;
    value_.bstrVal = BstrFromUtf8(url);
  }
  ~UrlArgument() { VariantClear(&value_); }
  UrlArgument(const UrlArgument&) = delete;
  UrlArgument& operator=(const UrlArgument&) = delete;

  VARIANT* Value() { return &value_; }

 private:
  VARIANT value_;
};

VARIANT ByReference(VARIANT* value) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BYREF | VT_VARIANT;
  argument.pvarVal = value;
  return argument;
}

VARIANT Dispatch(IDispatch* object) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_DISPATCH;
  argument.pdispVal = object;
  return argument;
}

VARIANT Empty() {
  VARIANT value;
  VariantInit(&value);
  return value;
}

}  // namespace

HRESULT BrowserEvents::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint))
    return HandOut(static_cast<IConnectionPoint*>(this), object);
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT BrowserEvents::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  auto dispatch = ComRef<IDispatch>::Query(sink, IID_IDispatch);
  if (!dispatch) return E_NOINTERFACE;
  *cookie = ++lastCookie_;
  sinks_.emplace_back(*cookie, std::move(dispatch));
  return S_OK;
}

HRESULT BrowserEvents::Unadvise(DWORD cookie) {
  auto sink =
      std::find_if(sinks_.begin(), sinks_.end(), [cookie](const auto& s) { return s.first == cookie; });
  if (sink == sinks_.end()) return E_INVALIDARG;
  sinks_.erase(sink);
  return S_OK;
}

void BrowserEvents::Clear() { sinks_.clear(); }

// Arguments stand last first: the browser, the URL, flags, target frame,
// post data, headers, and the cancel flag as argument 0.
bool BrowserEvents::BeforeNavigate2(IDispatch* browser, const std::string& url) {
  UrlArgument address(url);
  VARIANT flags = Empty(), frame = Empty(), postData = Empty(), headers = Empty();
  flags.vt = VT_I4;
  flags.lVal = 0;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT cancelArgument = Empty();
  cancelArgument.vt = VT_BYREF | VT_BOOL;
  cancelArgument.pboolVal = &cancel;
  VARIANT arguments[] = {cancelArgument,      ByReference(&headers), ByReference(&postData),
                         ByReference(&frame), ByReference(&flags),   ByReference(address.Value()),
                         Dispatch(browser)};
  DISPPARAMS parameters{arguments, nullptr, static_cast<UINT>(std::size(arguments)), 0};
  Raise(DISPID_BEFORENAVIGATE2, parameters);
  return cancel != VARIANT_FALSE;
}

// Arguments stand last first: the browser, then the URL as argument 0.
void BrowserEvents::DocumentComplete(IDispatch* browser, const std::string& url) {
  UrlArgument address(url);
  VARIANT arguments[] = {ByReference(address.Value()), Dispatch(browser)};
  DISPPARAMS parameters{arguments, nullptr, static_cast<UINT>(std::size(arguments)), 0};
  Raise(DISPID_DOCUMENTCOMPLETE, parameters);
}

// A sink may advise or unadvise while it handles the event: the event goes to
// the sinks there were when it was raised.
void BrowserEvents::Raise(DISPID event, DISPPARAMS& arguments) {
  std::vector<ComRef<IDispatch>> sinks;
  for (const auto& sink : sinks_) sinks.push_back(ComRef<IDispatch>::Share(sink.second.Get()));
  for (const auto& sink : sinks)
    sink->Invoke(event, IID_NULL, 0, DISPATCH_METHOD, &arguments, nullptr, nullptr, nullptr);
}

}  // namespace browser
