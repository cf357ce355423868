// The engine's paths are the program's: UTF-8 whatever the locale.
#pragma once

#include <filesystem>
#include <string>

// The engine turns every path into the locale's encoding unless LANG names a
// UTF-8 locale, and decides so once, at its first path. The program's paths
// are UTF-8 whatever the locale (its ANSI code page), and so are the names it
// gives the file system: with no LANG, or LANG=C, the engine looked for "."
// in place of every non-ASCII character and did not find the files it had
// itself written (their check, their resume data). Call before the engine
// touches its first path. (On Windows the engine takes its paths as UTF-8
// always: engine_paths_win32.cpp.)
void KeepEnginePathsInUtf8();

// A path from a UTF-8 string, and the UTF-8 string of a path. A narrow
// string given to std::filesystem is taken in the system's own encoding,
// which on Windows is not UTF-8 ("Zoë" named a file "ZoÃ«").
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string Utf8FromPath(const std::filesystem::path& path);
