#include "package.h"

#include <libtorrent/bdecode.hpp>
#include <libtorrent/error_code.hpp>

bool DecodeTorrent(const char* data, std::size_t size, libtorrent::entry& torrent) {
  libtorrent::error_code error;
  libtorrent::bdecode_node node =
      libtorrent::bdecode({data, static_cast<std::ptrdiff_t>(size)}, error);
  if (error) return false;
  torrent = node;
  return true;
}

bool ReadTorrentFacts(const libtorrent::entry& torrent, TorrentFacts& facts) {
  try {
    libtorrent::entry::dictionary_type info;
    std::string pieces;
    if (!LookupDictionary(torrent.dict(), "info", info)) return false;
    if (!LookupString(info, "name", facts.name)) return false;
    if (!LookupInteger(info, "piece length", facts.pieceLength)) return false;
    if (!LookupString(info, "pieces", pieces)) return false;
    facts.pieceCount = static_cast<std::uint32_t>(pieces.size() / 20);
    return true;
  } catch (const libtorrent::system_error&) {
    return false;  // a value of the wrong type: a corrupt package
  }
}

void LookupStartPage(const libtorrent::entry& torrent, std::string& url) {
  try {
    LookupString(torrent.dict(), "comment", url);
  } catch (const libtorrent::system_error&) {
    // A "comment" that is not a byte string is no address: keep the default.
  }
}
