/*
 * Publishes the package's name only once loading and checking both succeed; either failure shows
 * the same error box.
 */
#include "package.h"

#include "app_state.h"

#include <windows.h>

bool ReadEmbeddedPackage(libtorrent::entry& torrent, TorrentFacts& facts) {
  if (LoadEmbeddedTorrent(torrent) && ReadTorrentFacts(torrent, facts)) {
    g_torrentName = facts.name;
    return true;
  }
  MessageBoxA(nullptr, "Please redownload Quillow!", "File is corrupted!", MB_ICONERROR);
  return false;
}
