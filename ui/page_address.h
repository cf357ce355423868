#pragma once

// Whether an address a page asked for may be opened as the program's own
// navigation: web pages only (http: and https:, in any case). Anything else
// a page starts (file:, a \\host\share path, res:, javascript:, ...) could
// read local files or hand the user's credentials to another machine, and
// stays cancelled.
bool IsWebAddress(const char* address);
