// Kernel object handles (mutexes, files): a HANDLE is the address of a live
// object of this process, so a stale or foreign value is recognised.
#pragma once

#include <windows.h>

#include <memory>

namespace platform {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

HANDLE AddKernelObject(std::unique_ptr<KernelObject> object);
// Removes the object from the table; null for an unknown handle.
std::unique_ptr<KernelObject> TakeKernelObject(HANDLE handle);
// The live object behind `handle` if it is a T, else null.
KernelObject* FindKernelObject(HANDLE handle);
template <typename T>
T* FindKernelObjectOf(HANDLE handle) {
  return dynamic_cast<T*>(FindKernelObject(handle));
}

}  // namespace platform
