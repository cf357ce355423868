// The embedded package as the program reads it: decoded, checked for what
// the program needs, and parsed by the engine as the download is added.
#include "package.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/torrent_info.hpp>

#include <cstdint>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  libtorrent::entry torrent;
  if (!DecodeTorrent(reinterpret_cast<const char*>(data), size, torrent)) return 0;
  TorrentFacts facts;
  if (ReadTorrentFacts(torrent, facts)) (void)facts.RequiredSize();
  std::string startPage = "http://127.0.0.1:8080/";
  LookupStartPage(torrent, startPage);
  std::vector<char> metadata;
  libtorrent::bencode(std::back_inserter(metadata), torrent);
  libtorrent::error_code error;
  libtorrent::torrent_info info(metadata, error, libtorrent::from_span);
  return 0;
}
