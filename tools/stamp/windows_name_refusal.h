// The names Windows itself refuses or changes: a Windows downloader asks
// the web seed for the name the system kept, or stops when it opens a device.
// (Control characters the engine rewrites on Linux already.)
#pragma once

#include <optional>
#include <string>

// Why Windows would not keep `element`, the name of a file or folder, as it
// is, naming the rule it breaks; nothing when it would.
std::optional<std::string> WindowsNameRefusal(const std::string& element);
