/*
 * Makes a name usable as an ordinary file. NameForWindows swaps refused characters one for one,
 * then asks WindowsDevice about the result and, for a device, breaks the match with one more '_'.
 * Nothing is shared between calls.
 */
#include "windows_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

bool IsRefused(char c) {
  // Bytes of UTF-8 above 0x7F may be negative as plain char; without the cast they would pass for
  // control characters.
  return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
}

bool SameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// COM and LPT take a digit, or the superscript one, two or three of Latin-1.
bool IsPortNumber(std::string_view number) {
  // "COM10" leaves "10", two bytes that match nothing here, so it stays an ordinary name.
  return (number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0]))) ||
         number == "\xc2\xb9" || number == "\xc2\xb2" || number == "\xc2\xb3";
}

}  // namespace

std::optional<std::string> WindowsDevice(std::string_view element) {
  std::string_view stem = element.substr(0, std::min(element.find('.'), element.size()));
  // "CON .txt" gives "CON". For an empty or all-space stem npos + 1 wraps to 0, and everything is
  // removed.
  stem.remove_suffix(stem.size() - (stem.find_last_not_of(' ') + 1));
  static const std::array<std::string_view, 6> kDevices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  const bool device =
      std::any_of(kDevices.begin(), kDevices.end(), [&](std::string_view name) { return SameLetters(stem, name); }) ||
      (stem.size() > 3 && (SameLetters(stem.substr(0, 3), "COM") || SameLetters(stem.substr(0, 3), "LPT")) &&
       IsPortNumber(stem.substr(3)));
  if (!device) return std::nullopt;
  std::string upper(stem);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return upper;
}

std::string NameForWindows(const std::string& name) {
  std::string taken = name;
  std::replace_if(taken.begin(), taken.end(), IsRefused, '_');
  // Before the first dot, since an extension does not free the name: "nul.txt" becomes "nul_.txt".
  if (WindowsDevice(taken)) taken.insert(taken.begin() + std::min(taken.find('.'), taken.size()), '_');
  return taken;
}
