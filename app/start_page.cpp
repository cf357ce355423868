#include "start_page.h"

#include <windows.h>

#include <cstring>

namespace {

// Kept as they are: what a path may hold in an address, including the
// drive colon and backslashes of a Windows path, which the res: protocol reads.
bool KeptInAddress(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && std::strchr("-._~/\\:!$&'()*+,;=@", c) != nullptr);
}

}  // namespace

std::string ResourceUrl(const std::string& modulePath, const std::string& name) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string url = "res://";
  for (unsigned char c : modulePath + "/" + name) {
    if (KeptInAddress(c)) url += char(c);
    else url += {'%', kDigits[c >> 4], kDigits[c & 0xf]};
  }
  return url;
}

std::string BuiltInStartPage() {
  char path[MAX_PATH * 16];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length == sizeof path) return "";
  return ResourceUrl(std::string(path, length), kStartPageResource);
}
