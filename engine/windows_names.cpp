#include "windows_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

bool IsRefused(char c) {
  return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos;
}

bool SameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// COM and LPT take a digit, or the superscript one, two or three of Latin-1.
bool IsPortNumber(std::string_view number) {
  return (number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0]))) ||
         number == "\xc2\xb9" || number == "\xc2\xb2" || number == "\xc2\xb3";
}

// Windows opens the device for its name before the first dot, trailing
// spaces dropped, whatever the letters' case.
bool IsDeviceName(std::string_view stem) {
  stem.remove_suffix(stem.size() - (stem.find_last_not_of(' ') + 1));
  static const std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view device : kDevices) {
    if (SameLetters(stem, device)) return true;
  }
  return stem.size() > 3 && (SameLetters(stem.substr(0, 3), "COM") || SameLetters(stem.substr(0, 3), "LPT")) &&
         IsPortNumber(stem.substr(3));
}

}  // namespace

std::string NameForWindows(const std::string& name) {
  std::string taken = name;
  std::replace_if(taken.begin(), taken.end(), IsRefused, '_');
  const std::size_t stemEnd = std::min(taken.find('.'), taken.size());
  if (IsDeviceName(std::string_view(taken).substr(0, stemEnd))) taken.insert(taken.begin() + stemEnd, '_');
  return taken;
}
