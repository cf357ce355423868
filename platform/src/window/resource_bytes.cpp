/*
 * Finds, loads and locks a module's resource and returns a view of its bytes in place, without
 * copying them; a failure at any step gives null.
 */
#include "window/resource_bytes.h"

namespace platform {

std::optional<std::string_view> FindResourceBytes(HINSTANCE module, LPCSTR name, LPCSTR type) {
  HRSRC resource = FindResourceA(module, name, type);
  if (resource == nullptr) return std::nullopt;
  HGLOBAL loaded = LoadResource(module, resource);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return std::nullopt;
  return std::string_view(static_cast<const char*>(bytes), SizeofResource(module, resource));
}

}  // namespace platform
