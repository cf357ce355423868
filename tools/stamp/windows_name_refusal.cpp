/*
 * Tests a name against three rules in turn; the first one broken supplies the message, and later
 * ones are not tried.
 */
#include "windows_name_refusal.h"

#include "windows_names.h"

#include <string_view>

namespace {

constexpr std::string_view kForbidden = "<>:\"|?*";

}  // namespace

std::optional<std::string> WindowsNameRefusal(const std::string& element) {
  const std::string name = "the name \"" + element + "\" ";
  // The leftmost hit is the one quoted: "a?b:c" is refused for '?'.
  if (const std::size_t at = element.find_first_of(kForbidden); at != std::string::npos) {
    return name + "holds '" + element[at] + "': Windows allows none of < > : \" | ? * in a name, and the engine "
           "there would save it as another name, which the web seed does not have";
  }
  // back() needs a character, hence the emptiness test. "CON." is refused here, before the device
  // lookup.
  if (!element.empty() && (element.back() == '.' || element.back() == ' ')) {
    return name + "ends with a dot or a space: Windows drops them, and the engine there would ask the web seed "
           "for the shorter name";
  }
  if (const std::optional<std::string> device = WindowsDevice(element)) {
    return name + "is the Windows device " + *device +
           " (with or without an extension): Windows would open the device, not a file, and the download would stop";
  }
  return std::nullopt;
}
