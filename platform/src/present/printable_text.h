// Text as it may safely reach a terminal: the bytes of a torrent name or any
// other text are the program's input, and control bytes would move the
// cursor, retitle the terminal or fake lines of output.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Control characters (C0 including line breaks, DEL, and the C1 range
// U+0080 to U+009F) and bytes that are not UTF-8 become "\xNN", one per byte;
// everything else, backslashes included, is kept.
std::string PrintableText(std::string_view text);

}  // namespace platform
