// Extended dialog templates (the DIALOGEX form).
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window/template_reader.h"

namespace platform {

// Positions and sizes are in dialog units.
struct DialogItemTemplate {
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  NameOrOrdinal windowClass;  // ordinals 0x80 button, 0x81 edit, 0x82 static
  NameOrOrdinal title;
};

struct DialogTemplate {
  DWORD exStyle = 0;
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu;
  NameOrOrdinal windowClass;
  std::string title;
  // Present with DS_SETFONT.
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charSet = 0;
  std::string face;
  std::vector<DialogItemTemplate> items;
};

// Null when the bytes are not a complete extended dialog template.
std::optional<DialogTemplate> ParseDialogTemplate(std::string_view bytes);

}  // namespace platform
