// The browser library's exports: its version, and the class object of the
// web-browser control. The control shows its page as a toolkit widget in the
// container's window and runs it in WebKit's sandbox: where the presenter has
// no such widgets (the terminal) or the sandbox cannot start, the library
// reports no usable version and makes no control.
#include <exdisp.h>
#include <nativehost.h>
#include <objbase.h>
#include <shlwapi.h>

#include "browser/com_object.h"
#include "browser/web_browser.h"
#include "browser/web_context.h"

namespace browser {
namespace {

// The oldest version that a container accepts is 5.
constexpr DWORD kMajorVersion = 6;

bool ControlAvailable() { return CanHostNativeWidgets() && SandboxAvailable(); }

class ClassFactory final : public ComObject<IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) return HandOut(this, object);
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (!ControlAvailable()) return E_FAIL;
    auto* control = new WebBrowser;
    const HRESULT result = control->QueryInterface(riid, object);
    control->Release();
    return result;
  }

  // The library stays loaded once it is: WebKit's types cannot be unloaded.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace
}  // namespace browser

extern "C" __attribute__((visibility("default"))) HRESULT DllGetVersion(DLLVERSIONINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  if (!browser::ControlAvailable()) return E_FAIL;
  info->dwMajorVersion = browser::kMajorVersion;
  info->dwMinorVersion = 0;
  info->dwBuildNumber = 0;
  return S_OK;
}

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                 LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_WebBrowser)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new browser::ClassFactory;
  const HRESULT result = factory->QueryInterface(riid, object);
  factory->Release();
  return result;
}
