// A small in-process server module: serves CLSID_TestServed only.
#include "static_class_factory.h"
#include "test_server.h"

namespace {

class Answerer final : public IAnswer {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IAnswer)) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local, because the member is gone after the delete.
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  int STDMETHODCALLTYPE Answer() override { return 42; }

 private:
  // Starts at 0, so whoever creates the object must take the first reference.
  ULONG references_ = 0;
};

// Lives as long as the module.
class Factory final : public StaticClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Answerer* answerer = new Answerer;
    // Holds the object during the query. On success the count goes 1, 2 and back to 1, the
    // caller's; for an unknown interface Release brings it to 0 and deletes the object.
    answerer->AddRef();
    HRESULT result = answerer->QueryInterface(riid, object);
    answerer->Release();
    return result;
  }
};

Factory s_factory;

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
  *object = nullptr;
  // The class is checked before the factory is asked, so other classes get an error and a null
  // pointer.
  if (!IsEqualCLSID(clsid, CLSID_TestServed)) return CLASS_E_CLASSNOTAVAILABLE;
  return s_factory.QueryInterface(riid, object);
}
