// A resource of a module as bytes.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

namespace platform {

// The bytes of the resource, or null when the module has no such resource.
// Resources stay loaded for the life of the process.
std::optional<std::string_view> FindResourceBytes(HINSTANCE module, LPCSTR name, LPCSTR type);

}  // namespace platform
