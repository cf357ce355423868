// Menu bars from menu templates.
#pragma once

#include <optional>
#include <string_view>

#include "window/window_classes.h"
#include "window/window_manager.h"

namespace platform {

// A standard menu template: a header, then the items, each popup followed by
// its own items; MF_END marks the last item of each level. Null when damaged.
std::optional<Menu> ParseMenuTemplate(std::string_view bytes);

// The menu bar named by a window class, empty when it has none or its
// template cannot be found or read.
Menu LoadClassMenu(const WindowClass& windowClass);

}  // namespace platform
