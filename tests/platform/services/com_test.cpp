/*
 * Exercises the COM and OLE basics: GUID comparison, BSTR and VARIANT ownership, class
 * registration and creation, OleSetContainedObject and task memory. Counter and Embeddable are
 * test objects with public reference counts, so a test can see whether a call kept or gave back a
 * reference. CounterFactory hands out its one Counter and is reached through CoCreateInstance once
 * it has been registered.
 */
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <string>

#include "static_class_factory.h"

namespace {

DEFINE_GUID(CLSID_Counter, 0x5a1d0c1e, 0x0001, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
// Not registered by any test here, so that creating it must fail.
DEFINE_GUID(CLSID_Nobody, 0x5a1d0c1e, 0x0002, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);
DEFINE_GUID(IID_ICounter, 0x5a1d0c1e, 0x0003, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03);

TEST(Guids, CompareByValue) {
  GUID copy = IID_IUnknown;
  EXPECT_TRUE(IsEqualGUID(copy, IID_IUnknown));
  EXPECT_TRUE(IsEqualIID(IID_IDispatch, IID_IDispatch));
  EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_IClassFactory));
  // Changes the last byte of the GUID, so a comparison that stopped early would still report
  // equality.
  copy.Data4[7] ^= 1;
  EXPECT_FALSE(copy == IID_IUnknown);
}

TEST(Bstr, IsLengthPrefixedUtf16) {
  const struct {
    const char* label;
    std::u16string text;
  } cases[] = {{"empty", u""}, {"plain", u"#d4d0c8"}, {"outside the BMP", u"a\U0001F600b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BSTR text = SysAllocString(c.text.c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), c.text.size());
    // The 32-bit value just before the text holds its length in bytes, not units. The case outside
    // the BMP has four units, a surrogate pair and two letters, so it holds 8.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(text)[-1], c.text.size() * 2) << "bytes";
    // Reads one unit beyond the stated length to check that a terminator follows the text.
    EXPECT_EQ(std::u16string(text, SysStringLen(text) + 1), c.text + u'\0');
    SysFreeString(text);
  }
}

TEST(Bstr, TakesAGivenLength) {
  // Five units are taken whatever they contain, so the result is a, b, c, NUL, d, and the embedded
  // NUL does not end it.
  BSTR part = SysAllocStringLen(u"abc\0def", 5);
  EXPECT_EQ(SysStringLen(part), 5u);
  EXPECT_EQ(std::u16string(part, 6), std::u16string(u"abc\0d\0", 6));
  SysFreeString(part);
  // With no source text the string still gets its length; three zero units and the terminator are
  // expected.
  BSTR blank = SysAllocStringLen(nullptr, 3);
  EXPECT_EQ(std::u16string(blank, 4), std::u16string(4, u'\0'));
  SysFreeString(blank);
  // A null source gives a null BSTR, which counts as empty and may be freed.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

// Counts its references; deletes nothing (lives on the test's stack).
class Counter : public IDispatch {
 public:
  // Starts at 1 for the test's own reference, so a balanced test ends at 1 again.
  LONG references = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    // One pointer serves all three ids, and success adds a reference that the caller must release.
    // On failure the caller's pointer is set to null.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICounter) ||
        IsEqualIID(riid, IID_IDispatch)) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references); }
  ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&references); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

TEST(Variant, ClearReleasesWhatItOwns) {
  VARIANT text;
  VariantInit(&text);
  EXPECT_EQ(text.vt, VT_EMPTY);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"#d4d0c8");
  EXPECT_EQ(VariantClear(&text), S_OK);
  EXPECT_EQ(text.vt, VT_EMPTY);

  Counter counter;
  VARIANT object;
  VariantInit(&object);
  object.vt = VT_DISPATCH;
  object.pdispVal = &counter;
  // Gives the variant a reference of its own: the count goes from 1 to 2, and VariantClear brings
  // it back to 1.
  counter.AddRef();
  VariantClear(&object);
  EXPECT_EQ(counter.references, 1);

  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT byReference;
  // VT_BYREF marks a pointer to the caller's variable, so clearing resets the type and has nothing
  // to release.
  byReference.vt = VT_BYREF | VT_BOOL;
  byReference.pboolVal = &cancel;
  VariantClear(&byReference);
  EXPECT_EQ(byReference.vt, VT_EMPTY) << "the referenced flag is not owned";
}

// Makes Counter objects; records what it was asked for.
class CounterFactory : public StaticClassFactory {
 public:
  Counter product;
  // Starts as a non-null marker, so finding null later proves that CreateInstance ran and was
  // given no outer object.
  IUnknown* lastOuter = reinterpret_cast<IUnknown*>(1);
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    lastOuter = outer;
    // Returns the same product each time; its QueryInterface adds the reference and decides which
    // ids are accepted.
    return product.QueryInterface(riid, object);
  }
};

TEST(Com, InitialisesOncePerThread) {
  // S_OK requires that nothing has initialised COM on this thread before; the repeated call
  // reports S_FALSE, which is still a success code.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
}

TEST(Com, CreatesInstancesOfARegisteredClass) {
  // Static because the registration is not revoked here and refers to the factory after the test
  // has returned.
  static CounterFactory factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_Counter, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie),
            S_OK);
  EXPECT_NE(cookie, 0u);

  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, &object),
            S_OK);
  EXPECT_EQ(object, static_cast<IDispatch*>(&factory.product));
  EXPECT_EQ(factory.lastOuter, nullptr);
  // One reference from construction and one from the QueryInterface made during creation.
  EXPECT_EQ(factory.product.references, 2);

  // Filled with a non-null pointer first, so the null check below shows that the failed call
  // cleared it.
  object = &factory;
  EXPECT_EQ(CoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory,
                             &object),
            E_NOINTERFACE)
      << "the object's own answer";
  EXPECT_EQ(object, nullptr);
}

TEST(Com, UnknownClassIsNotRegistered) {
  // Points at itself merely to be non-null before the call.
  void* object = &object;
  EXPECT_EQ(CoCreateInstance(CLSID_Nobody, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoCreateInstance(CLSID_Nobody, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
            E_POINTER);
}

// Answers IRunnableObject when it has an answer to give; counts its references.
class Embeddable : public IRunnableObject {
 public:
  // With runnable false the object denies IRunnableObject, and answer is then never asked for.
  explicit Embeddable(bool runnable, HRESULT answer) : runnable_(runnable), answer_(answer) {}
  LONG references = 1;
  // -1 differs from both TRUE and FALSE, so it shows that the call was never made.
  int told = -1;  // the last SetContainedObject argument
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || (runnable_ && IsEqualIID(riid, IID_IRunnableObject))) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE SetContainedObject(BOOL contained) override {
    told = contained;
    return answer_;
  }

 private:
  bool runnable_;
  HRESULT answer_;
};

TEST(Ole, SetContainedObjectTellsARunnableObject) {
  // A refusal is passed on to the caller, while an object that is not runnable counts as success.
  // That last case carries E_FAIL, so a mistaken call would show in the result.
  const struct {
    const char* name;
    bool runnable;
    HRESULT answer;
    HRESULT expected;
    int told;
  } cases[] = {
      {"accepts", true, S_OK, S_OK, TRUE},
      {"refuses", true, E_FAIL, E_FAIL, TRUE},
      {"not runnable", false, E_FAIL, S_OK, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Embeddable object(c.runnable, c.answer);
    EXPECT_EQ(OleSetContainedObject(&object, TRUE), c.expected);
    EXPECT_EQ(object.told, c.told);
    // The reference taken to reach IRunnableObject must have been released again.
    EXPECT_EQ(object.references, 1);
  }
  EXPECT_EQ(OleSetContainedObject(nullptr, TRUE), E_INVALIDARG);
}

TEST(TaskMemory, AllocatesAndFrees) {
  void* memory = CoTaskMemAlloc(16);
  ASSERT_NE(memory, nullptr);
  CoTaskMemFree(memory);
  // Freeing null must be accepted and do nothing.
  CoTaskMemFree(nullptr);
}

}  // namespace
