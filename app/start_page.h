// The built-in start page: the program's own HTML resource START_PAGE, shown
// by the browser control at its res: address, as a Windows program shows a
// page it carries. No network is asked for it.
#pragma once

#include <string>

// The name of the page in the resource script (type HTML).
constexpr const char kStartPageResource[] = "START_PAGE";

// res://<module path>/<name>, with the bytes an address cannot hold as they
// are (spaces, "#", "?", "%", controls, bytes beyond ASCII) written as %XX.
std::string ResourceUrl(const std::string& modulePath, const std::string& name);

// The address of the start page in the program's own file.
std::string BuiltInStartPage();
