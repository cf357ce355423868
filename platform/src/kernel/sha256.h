// A SHA-256 digest in hexadecimal: names made of bytes that must not reach
// a file name or a program file as they are.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string Sha256Hex(std::string_view bytes);

}  // namespace platform
