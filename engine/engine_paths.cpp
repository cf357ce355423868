/*
 * Converts between UTF-8 strings and paths by way of char8_t, which std::filesystem takes as UTF-8
 * on every system.
 */
#include "engine_paths.h"

#include <string_view>

std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}
