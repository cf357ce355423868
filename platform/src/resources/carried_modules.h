// The modules a program carries inside itself, for machines without the
// layer's system directory. The build places them in the program's section
// .quillow_modules (platform_carry_modules in platform/CMakeLists.txt), which
// is part of the program's image: quillow-stamp copies it, strip keeps it, and
// its pages are read only when a module is loaded from it.
//
// Layout: records of u64 name length, u64 image length, the name, the image,
// each of the two padded to 16 bytes; a record with an empty name ends it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace resources {

// The image of the carried module with this file name.
std::optional<std::span<const uint8_t>> CarriedModule(const std::string& name);

std::vector<std::string> CarriedModuleNames();

}  // namespace resources
