// Font objects made by CreateFontIndirectA.
#pragma once

#include <windows.h>

namespace platform {

// The description a font was made from, or null for an unknown handle.
const LOGFONTA* FindFont(HFONT font);

}  // namespace platform
