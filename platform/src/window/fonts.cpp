/*
 * Keeps a copy of each font description in a map whose key, the HFONT, is the copy's own address,
 * so a handle is looked up and never dereferenced.
 */
#include "window/fonts.h"

#include <map>
#include <memory>

namespace platform {
namespace {

std::map<HFONT, std::unique_ptr<LOGFONTA>>& Fonts() {
  static std::map<HFONT, std::unique_ptr<LOGFONTA>> s_fonts;
  return s_fonts;
}

}  // namespace

const LOGFONTA* FindFont(HFONT font) {
  auto found = Fonts().find(font);
  return found == Fonts().end() ? nullptr : found->second.get();
}

}  // namespace platform

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* description) {
  if (description == nullptr) return nullptr;
  auto font = std::make_unique<LOGFONTA>(*description);
  font->lfFaceName[LF_FACESIZE - 1] = '\0';
  HFONT handle = reinterpret_cast<HFONT>(font.get());
  platform::Fonts().emplace(handle, std::move(font));
  return handle;
}

// Erasing frees the description and ends any pointer FindFont gave to it; an unknown handle gives
// FALSE.
BOOL WINAPI DeleteObject(HGDIOBJ object) {
  return platform::Fonts().erase(static_cast<HFONT>(object)) > 0;
}
