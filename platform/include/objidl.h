// COM object interfaces: a running object told that it is embedded.
#pragma once
#include <unknwn.h>

DEFINE_GUID(IID_IRunnableObject, 0x00000126, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IRunnableObject : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetContainedObject(BOOL contained) = 0;
};
