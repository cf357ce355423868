// The engine's UTF-8 paths for Windows' wide functions.
#pragma once

#include <string>

// UTF-16 of a UTF-8 string; empty when it is not UTF-8 (a file of that name
// is then not found).
std::wstring WidePath(const std::string& utf8);
// UTF-8 of a UTF-16 string.
std::string Utf8FromWide(const std::wstring& wide);
