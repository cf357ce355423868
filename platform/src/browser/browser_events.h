// The control's connection point for DWebBrowserEvents2: the host's sinks
// and the two events raised to them.
#pragma once

#include <ocidl.h>

#include <string>
#include <utility>
#include <vector>

#include "browser/com_object.h"

namespace browser {

class BrowserEvents final : public ComObject<IConnectionPoint> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  // A sink is reached through its IDispatch.
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;

  // Lets every sink go: the control was closed.
  void Clear();

  // BeforeNavigate2 to every sink, with the URL and a cancel flag; true when
  // one of them cancelled the navigation.
  bool BeforeNavigate2(IDispatch* browser, const std::string& url);
  // DocumentComplete to every sink.
  void DocumentComplete(IDispatch* browser, const std::string& url);

 private:
  void Raise(DISPID event, DISPPARAMS& arguments);

  std::vector<std::pair<DWORD, ComRef<IDispatch>>> sinks_;
  DWORD lastCookie_ = 0;
};

}  // namespace browser
