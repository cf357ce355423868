// The engine's paths are the program's: UTF-8 whatever the locale.
#pragma once

// The engine turns every path into the locale's encoding unless LANG names a
// UTF-8 locale, and decides so once, at its first path. The program's paths
// are UTF-8 whatever the locale (its ANSI code page), and so are the names it
// gives the file system: with no LANG, or LANG=C, the engine looked for "."
// in place of every non-ASCII character and did not find the files it had
// itself written (their check, their resume data). Call before the engine
// touches its first path.
void KeepEnginePathsInUtf8();
