// Icons and cursors.
#pragma once

#include <windows.h>

#include <vector>

namespace platform {

struct Icon {
  // The images as an icon file (.ico), for presenters that show them; empty
  // for the system's stock icons and cursors.
  std::vector<BYTE> iconFile;
};

// The icon behind a handle from LoadIconA, or null.
const Icon* FindIcon(HICON icon);

}  // namespace platform

#include <functional>
#include <optional>
#include <string_view>

namespace platform {

// Turns an icon group (the directory of a group-icon resource) and its images,
// fetched by id, into an icon file. Null when the group is damaged or an
// image is missing.
std::optional<std::vector<BYTE>> BuildIconFile(
    std::string_view group, const std::function<std::optional<std::string_view>(WORD id)>& image);

}  // namespace platform
