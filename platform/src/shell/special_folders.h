// The per-user folders the shell names by CSIDL.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Application data: $XDG_DATA_HOME, else $HOME/.local/share; nothing when
// neither is set to an absolute path.
std::optional<std::string> ApplicationDataFolder();

}  // namespace platform
