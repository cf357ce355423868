// Whether a folder of modules may be loaded: a library runs as the user the
// moment it is loaded, so its folder must be one that no one else could have
// filled.
#pragma once

#include <filesystem>
#include <string>

namespace resources {

// Empty when the folder, the folder holding it and every file in it belong to
// the user or root and no one else can write them, and none of them is a
// link; else why the folder is not to be loaded from, naming what failed.
std::string WhyNotTrusted(const std::filesystem::path& folder);

}  // namespace resources
