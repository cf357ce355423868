/*
 * Owns the live kernel objects in one table, keyed by the address that serves as their handle,
 * with one lock around each lookup and change. CloseHandle takes an object out of the table, and
 * its destructor then releases what it holds.
 */
#include "kernel/kernel_objects.h"

#include <map>
#include <mutex>

namespace platform {
namespace {

std::mutex s_lock;
std::map<HANDLE, std::unique_ptr<KernelObject>>& Objects() {
  static std::map<HANDLE, std::unique_ptr<KernelObject>> s_objects;
  return s_objects;
}

}  // namespace

std::unique_ptr<KernelObject> TakeKernelObject(HANDLE handle) {
  std::lock_guard<std::mutex> guard(s_lock);
  auto found = Objects().find(handle);
  if (found == Objects().end()) return nullptr;
  std::unique_ptr<KernelObject> object = std::move(found->second);
  Objects().erase(found);
  return object;
}

HANDLE AddKernelObject(std::unique_ptr<KernelObject> object) {
  // Read before the move below, which leaves `object` null.
  HANDLE handle = object.get();
  std::lock_guard<std::mutex> guard(s_lock);
  Objects().emplace(handle, std::move(object));
  return handle;
}

KernelObject* FindKernelObject(HANDLE handle) {
  std::lock_guard<std::mutex> guard(s_lock);
  auto found = Objects().find(handle);
  return found == Objects().end() ? nullptr : found->second.get();
}

}  // namespace platform

BOOL WINAPI CloseHandle(HANDLE object) {
  // The object is destroyed here, outside the table's lock.
  if (platform::TakeKernelObject(object)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
