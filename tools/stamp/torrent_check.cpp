/*
 * Decodes the bytes and tests four keys for presence and type, not for sensible values.
 */
#include "torrent_check.h"

#include <libtorrent/bdecode.hpp>
#include <libtorrent/error_code.hpp>

namespace stamp {

bool AcceptedTorrent(const std::string& bytes) {
  libtorrent::error_code error;
  libtorrent::bdecode_node torrent = libtorrent::bdecode(bytes, error);
  if (error || torrent.type() != libtorrent::bdecode_node::dict_t) return false;
  libtorrent::bdecode_node info = torrent.dict_find_dict("info");
  // A failed lookup gives an empty node, which tests false; info goes first.
  return info && info.dict_find_string("name") && info.dict_find_int("piece length") &&
         info.dict_find_string("pieces");
}

}  // namespace stamp
