// The parameters of an intercepted navigation's query string.
#pragma once

#include <windows.h>

// Writes the query parameters of `url` into `params`, which holds at least
// strlen(url) + 2 bytes (the list never needs more): pairs of a name and its
// decoded value, each NUL-terminated, then one more NUL. The query is what
// follows the first "?"; names end at "=" and are kept as they stand, values
// end at "&" and decode "+" and "%xx".
void DecodeNavParams(LPCSTR url, LPSTR params);

// The value of the first pair named exactly `name`, or null. The list ends
// at the first empty name.
LPCSTR FindNavParam(LPCSTR params, LPCSTR name);
