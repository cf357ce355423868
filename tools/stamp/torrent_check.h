// Whether the program would accept a .torrent as its embedded package.
#pragma once

#include <string>

namespace stamp {

// The bytes decode as a dictionary whose "info" dictionary has "name" (byte
// string), "piece length" (integer) and "pieces" (byte string).
bool AcceptedTorrent(const std::string& bytes);

}  // namespace stamp
