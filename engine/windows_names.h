// Names that Windows takes for a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The name as the start of a Windows file name: the characters Windows
// refuses in a name (<>:"/\|?* and control characters) become '_' (a ':'
// would name a stream of another file), and a device's name (CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, COM0-9, LPT0-9, with or without an extension) gets a '_' after it.
// Trailing dots and spaces, which Windows drops, are kept: a suffix follows
// them. Every other name keeps exactly its bytes.
std::string NameForWindows(const std::string& name);

// The device Windows opens for `element`, the name of a file or folder, in
// capitals: its part before the first dot, trailing spaces dropped, in any
// case (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM and LPT with a digit or a
// superscript one to three); none when it names no device.
std::optional<std::string> WindowsDevice(std::string_view element);
