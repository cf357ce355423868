/*
 * Passes the contained flag to objects that offer IRunnableObject; for others there is nothing to
 * set, which counts as success.
 */
#include <ole2.h>

HRESULT WINAPI OleSetContainedObject(LPUNKNOWN object, BOOL contained) {
  if (object == nullptr) return E_INVALIDARG;
  IRunnableObject* runnable = nullptr;
  if (FAILED(object->QueryInterface(IID_IRunnableObject, reinterpret_cast<void**>(&runnable))) ||
      runnable == nullptr)
    return S_OK;
  const HRESULT result = runnable->SetContainedObject(contained);
  runnable->Release();
  return result;
}
