#include "com/class_objects.h"

#include <mutex>
#include <vector>

namespace platform {
namespace {

struct Registration {
  CLSID clsid;
  IUnknown* classObject;  // one reference, kept for the life of the process
};

std::mutex s_lock;
std::vector<Registration>& Registrations() {
  static std::vector<Registration> s_registrations;
  return s_registrations;
}

thread_local bool t_initialised = false;

}  // namespace

IClassFactory* FindRegisteredClassFactory(REFCLSID clsid) {
  IUnknown* classObject = nullptr;
  {
    std::lock_guard<std::mutex> guard(s_lock);
    for (const Registration& registration : Registrations()) {
      if (IsEqualCLSID(registration.clsid, clsid)) {
        classObject = registration.classObject;
        break;
      }
    }
  }
  IClassFactory* factory = nullptr;
  if (classObject) classObject->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory));
  return factory;
}

}  // namespace platform

// There are no apartments to set up: objects are called on the thread that
// made them. A second call on a thread answers S_FALSE.
HRESULT WINAPI CoInitialize(LPVOID) {
  if (platform::t_initialised) return S_FALSE;
  platform::t_initialised = true;
  return S_OK;
}

// The first registration of a class serves it.
HRESULT WINAPI CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN classObject, DWORD context, DWORD,
                                     LPDWORD cookie) {
  if (classObject == nullptr || cookie == nullptr) return E_POINTER;
  if (!(context & CLSCTX_INPROC_SERVER)) return E_INVALIDARG;
  classObject->AddRef();
  std::lock_guard<std::mutex> guard(platform::s_lock);
  platform::Registrations().push_back({clsid, classObject});
  *cookie = platform::Registrations().size();
  return S_OK;
}

HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid,
                                LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  IClassFactory* factory = platform::FindRegisteredClassFactory(clsid);
  if (factory == nullptr) factory = platform::FindServerClassFactory(clsid);
  if (factory == nullptr) return REGDB_E_CLASSNOTREG;
  HRESULT result = factory->CreateInstance(outer, riid, object);
  factory->Release();
  if (FAILED(result)) *object = nullptr;
  return result;
}
