// The control's COM objects: one reference count per object, shared by every
// interface it implements, and a holder for references to other objects.
#pragma once

#include <oaidl.h>
#include <winerror.h>

#include <atomic>
#include <utility>

namespace browser {

// The last Release deletes the object. Each object answers QueryInterface
// itself.
template <typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};

// An object reached through its own interface only: it has no type
// information and answers no call by dispatch id.
template <typename... Interfaces>
class DispatchObject : public ComObject<Interfaces...> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

// Hands out `object` through an out-parameter, with a reference of its own.
template <typename Interface>
HRESULT HandOut(Interface* object, void** out) {
  object->AddRef();
  *out = object;
  return S_OK;
}

// Owns one reference, given back when the holder goes.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(Interface* owned) : object_(owned) {}
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    Reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  ~ComRef() { Reset(); }

  // A new reference to an object that someone else owns.
  static ComRef Share(Interface* object) {
    if (object != nullptr) object->AddRef();
    return ComRef(object);
  }
  // `object` asked for the interface `iid`; empty when it has none.
  static ComRef Query(IUnknown* object, REFIID iid) {
    void* found = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(iid, &found))) found = nullptr;
    return ComRef(static_cast<Interface*>(found));
  }

  Interface* Get() const { return object_; }
  Interface* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For an out-parameter that receives a reference.
  Interface** Receive() {
    Reset();
    return &object_;
  }
  void Reset(Interface* owned = nullptr) {
    if (Interface* old = std::exchange(object_, owned)) old->Release();
  }

 private:
  Interface* object_ = nullptr;
};

}  // namespace browser
