// Names that Windows takes for a file.
#pragma once

#include <string>

// The name as the start of a Windows file name: the characters Windows
// refuses in a name (<>:"/\|?* and control characters) become '_' (a ':'
// would name a stream of another file), and a device's name (CON, PRN, AUX,
// NUL, COM0-9, LPT0-9, with or without an extension) gets a '_' after it.
// Trailing dots and spaces, which Windows drops, are kept: a suffix follows
// them. Every other name keeps exactly its bytes.
std::string NameForWindows(const std::string& name);
