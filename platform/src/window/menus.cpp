/*
 * Turns a menu resource into the tree of items a window keeps as its menu bar. LoadClassMenu finds
 * the bytes by the class's menu name or id, ParseMenuTemplate reads the header, and ParseItems
 * recurses into popups over one shared reader, so each level goes on where the level below it
 * stopped.
 */
#include "window/menus.h"

#include "window/resource_bytes.h"
#include "window/template_reader.h"

namespace platform {
namespace {

// Deeper nesting than any real menu means a damaged template.
constexpr int kMaxMenuDepth = 8;

bool ParseItems(TemplateReader& reader, Menu& items, int depth) {
  if (depth > kMaxMenuDepth) return false;
  for (;;) {
    const WORD flags = reader.Word();
    MenuItem item;
    item.popup = (flags & MF_POPUP) != 0;
    if (!item.popup) item.id = reader.Word();
    item.text = reader.String();
    if (item.popup && !ParseItems(reader, item.items, depth + 1)) return false;
    // Past the end the reader yields zero flags, which never carry MF_END, so this check is what
    // ends the loop on a truncated template.
    if (reader.Failed()) return false;
    items.push_back(std::move(item));
    if (flags & MF_END) return true;
  }
}

}  // namespace

std::optional<Menu> ParseMenuTemplate(std::string_view bytes) {
  TemplateReader reader(bytes);
  const WORD version = reader.Word();
  const WORD headerSize = reader.Word();
  if (version != 0) return std::nullopt;
  reader.Skip(headerSize);
  Menu menu;
  if (reader.Failed() || !ParseItems(reader, menu, 0)) return std::nullopt;
  return menu;
}

Menu LoadClassMenu(const WindowClass& windowClass) {
  LPCSTR name = windowClass.menuName.empty() ? MAKEINTRESOURCEA(windowClass.menuId)
                                             : windowClass.menuName.c_str();
  if (windowClass.menuName.empty() && windowClass.menuId == 0) return {};
  auto bytes = FindResourceBytes(windowClass.instance, name, RT_MENU);
  if (!bytes) return {};
  return ParseMenuTemplate(*bytes).value_or(Menu{});
}

}  // namespace platform
