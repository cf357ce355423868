#pragma once

#include <windows.h>

// A new font object of the program's own: variable pitch, ANSI character set,
// default precision and quality. A negative height is a character height, a
// positive one a cell height.
HFONT CreateProgramFont(LPCSTR face, LONG height, LONG weight);
