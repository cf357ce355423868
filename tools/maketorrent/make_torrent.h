// Test and demo torrents: a deterministic payload and a .torrent for it whose
// bytes depend only on the inputs (no creation date, no creator).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct TorrentRecipe {
  std::filesystem::path payload;  // one file; its name is the torrent's name
  std::vector<std::string> trackers;
  std::vector<std::string> webSeeds;
  std::string comment;  // none when empty
  int pieceLength = 0;  // 0: the engine's choice for the size
};

// Writes `size` pseudo-random bytes made from `seed` (the same bytes for the
// same seed). Throws std::runtime_error when the file cannot be written.
void WritePayload(const std::filesystem::path& path, std::uint64_t size, std::uint64_t seed);

// Told after each piece is hashed: pieces hashed so far, and of how many.
using HashProgress = std::function<void(int hashed, int pieces)>;

// The bencoded .torrent of a single-file v1 torrent; hashes the payload on
// all cores. Throws on a missing payload, an invalid piece length or a read
// error.
std::vector<char> MakeTorrent(const TorrentRecipe& recipe, const HashProgress& progress = {});
