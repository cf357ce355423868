/*
 * Finds, measures, loads and locks the resource in that order, then decodes it in place; a missing
 * or empty one answers false before decoding.
 */
#include "package.h"

#include <windows.h>

bool LoadEmbeddedTorrent(libtorrent::entry& torrent) {
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_TORRENT), "BINARY");
  if (!resource) return false;
  DWORD size = SizeofResource(nullptr, resource);
  if (size == 0) return false;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  if (!loaded) return false;
  const void* bytes = LockResource(loaded);
  if (!bytes) return false;
  return DecodeTorrent(static_cast<const char*>(bytes), size, torrent);
}
