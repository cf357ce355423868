// The version record a program carries among its resources (RT_VERSION):
// what a Windows program says it is, in the system's own format.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive.h"

// The "ProductName" of the first version record's string tables, its
// characters beyond ASCII written '?';
// nothing when the program carries no version record that names a product.
// Every length is checked: a record out of place names nothing.
std::optional<std::string> ProductName(const std::vector<resources::ResourceEntry>& entries);
