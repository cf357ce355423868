#include "windows_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

constexpr std::string_view kForbidden = "<>:\"|?*";

// The devices every folder of Windows holds, whatever the extension; the
// console's own two names too.
constexpr std::array<std::string_view, 30> kDevices = {
    "CON",  "PRN",  "AUX",  "NUL",  "CONIN$", "CONOUT$", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6",
    "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7",
    "LPT8", "LPT9", "COM\xc2\xb9", "COM\xc2\xb2", "COM\xc2\xb3", "LPT\xc2\xb9", "LPT\xc2\xb2", "LPT\xc2\xb3"};

// The device a name opens: the part before its first dot, less the spaces
// Windows ignores after it, when that is a device's name in any case.
std::optional<std::string_view> Device(const std::string& element) {
  std::string base = element.substr(0, element.find('.'));
  base.erase(base.find_last_not_of(' ') + 1);
  std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  const auto device = std::find(kDevices.begin(), kDevices.end(), base);
  if (device == kDevices.end()) return std::nullopt;
  return *device;
}

}  // namespace

std::optional<std::string> WindowsNameRefusal(const std::string& element) {
  const std::string name = "the name \"" + element + "\" ";
  if (const std::size_t at = element.find_first_of(kForbidden); at != std::string::npos) {
    return name + "holds '" + element[at] + "': Windows allows none of < > : \" | ? * in a name, and the engine "
           "there would save it as another name, which the web seed does not have";
  }
  if (!element.empty() && (element.back() == '.' || element.back() == ' ')) {
    return name + "ends with a dot or a space: Windows drops them, and the engine there would ask the web seed "
           "for the shorter name";
  }
  if (const std::optional<std::string_view> device = Device(element)) {
    return name + "is the Windows device " + std::string(*device) +
           " (with or without an extension): Windows would open the device, not a file, and the download would stop";
  }
  return std::nullopt;
}
