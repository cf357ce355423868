// The embedded package: the one .torrent the program carries as its resource
// "BINARY" 107, decoded and checked before anything else runs.
#pragma once

#include <libtorrent/entry.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "resource.h"

// What the program itself takes from the info dictionary.
struct TorrentFacts {
  std::string name;
  std::int64_t pieceLength = 0;
  std::uint32_t pieceCount = 0;

  // Whole pieces, the last one counted in full.
  std::uint64_t RequiredSize() const {
    return static_cast<std::uint64_t>(pieceCount) * static_cast<std::uint64_t>(pieceLength);
  }
};

// Exact, case-sensitive key look-ups. An absent key leaves `value` untouched
// and answers false; a value of another type throws libtorrent::system_error.
bool LookupDictionary(const libtorrent::entry::dictionary_type& dictionary, const std::string& key,
                      libtorrent::entry::dictionary_type& value);
bool LookupString(const libtorrent::entry::dictionary_type& dictionary, const std::string& key,
                  std::string& value);
bool LookupInteger(const libtorrent::entry::dictionary_type& dictionary, const std::string& key,
                   std::int64_t& value);

// Decodes the first complete bencoded value of the bytes into `torrent`;
// trailing bytes are ignored. False on malformed bytes.
bool DecodeTorrent(const char* data, std::size_t size, libtorrent::entry& torrent);

// Checks that the decoded package holds what the program needs ("info" with
// "name", "piece length" and "pieces") and fills `facts`. False when it does not.
bool ReadTorrentFacts(const libtorrent::entry& torrent, TorrentFacts& facts);

// The start page: the top-level "comment" when it is a byte string (used
// unchanged, even empty); otherwise `url` keeps its value.
void LookupStartPage(const libtorrent::entry& torrent, std::string& url);

// Reads the program's own resource "BINARY" 107 and decodes it into `torrent`.
bool LoadEmbeddedTorrent(libtorrent::entry& torrent);

// The first step of the program: load and check the package, publish
// g_torrentName and fill `facts`. On a corrupt package shows the error box and
// answers false.
bool ReadEmbeddedPackage(libtorrent::entry& torrent, TorrentFacts& facts);
