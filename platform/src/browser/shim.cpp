// The browser library as the program loads it. Where the presenter hosts no
// toolkit widgets (the terminal) it reports no usable version at once, so a
// start there does not load WebKit and the toolkit (0.15 s) only to learn
// that; elsewhere it loads the WebKit control, its neighbour in the system
// directory (or the program's carried copy of it), and hands over. Where
// WebKitGTK is missing the layer says why, and there is no version.
#include <libloaderapi.h>
#include <nativehost.h>
#include <objbase.h>
#include <shlwapi.h>

namespace {

// Asked on the program's window thread only (its probe, CoCreateInstance);
// the statics are plain values, so the library needs no C++ runtime.
HMODULE Control() {
  static bool s_tried = false;
  static HMODULE s_control = nullptr;
  if (!s_tried) {
    s_tried = true;
    s_control = LoadLibraryA("shdocvw-webkit.so");
  }
  return s_control;
}

template <typename Function>
Function* ControlExport(const char* name) {
  if (Control() == nullptr) return nullptr;
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(Control(), name)));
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
