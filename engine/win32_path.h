// The engine's UTF-8 paths for Windows' wide functions.
#pragma once

#include <string>

// UTF-16 of a UTF-8 string; empty when it is not UTF-8 (a file of that name
// is then not found).
std::wstring WidePath(const std::string& utf8);
// UTF-8 of a UTF-16 string.
std::string Utf8FromWide(const std::wstring& wide);

// The path as the file functions take it: a path too long for the plain
// form (a folder's path of MAX_PATH - 12 characters or more) is given whole,
// in the extended form "\\?\C:\..." or "\\?\UNC\server\share\...", which
// Windows takes up to 32767 characters long; a shorter one is left as it is.
std::wstring LongPath(const std::wstring& path);
// The same of a UTF-8 path.
std::wstring SystemPath(const std::string& utf8);
