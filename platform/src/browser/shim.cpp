// The browser library as the program loads it. Where the presenter hosts no
// toolkit widgets (the terminal) it reports no usable version at once, so a
// start there does not load WebKit and the toolkit (0.15 s) only to learn
// that; elsewhere it loads the WebKit control beside it and hands over.
#include <nativehost.h>
#include <objbase.h>
#include <shlwapi.h>

#include <dlfcn.h>

#include <string>

namespace {

void* Control() {
  static void* s_control = [] {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&Control), &self) == 0 || self.dli_fname == nullptr) {
      return static_cast<void*>(nullptr);
    }
    std::string path = self.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + "shdocvw-webkit.so";
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }();
  return s_control;
}

template <typename Function>
Function* ControlExport(const char* name) {
  void* control = Control();
  return control != nullptr ? reinterpret_cast<Function*>(dlsym(control, name)) : nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetVersion(DLLVERSIONINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  if (!CanHostNativeWidgets()) return E_FAIL;
  auto* forward = ControlExport<HRESULT(DLLVERSIONINFO*)>("DllGetVersion");
  return forward != nullptr ? forward(info) : E_FAIL;
}

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                 LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  auto* forward = ControlExport<HRESULT(REFCLSID, REFIID, LPVOID*)>("DllGetClassObject");
  return forward != nullptr ? forward(clsid, riid, object) : CLASS_E_CLASSNOTAVAILABLE;
}
