/*
 * Fills a payload file with reproducible bytes and builds a v1 torrent for a single file.
 * WritePayload draws its bytes from NextRandom, whose whole state is one integer started at the
 * seed, so a shorter payload is a prefix of a longer one with the same seed. MakeTorrent works
 * from the finished file on disk and returns the encoded torrent in memory, leaving the writing to
 * its caller.
 */
#include "make_torrent.h"

#include "engine_paths.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/settings_pack.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace {

// splitmix64: a fast generator that is the same on every machine.
std::uint64_t NextRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

void WritePayload(const std::filesystem::path& path, std::uint64_t size, std::uint64_t seed) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  std::vector<char> block(1 << 20);
  std::uint64_t state = seed;
  for (std::uint64_t left = size; left > 0 && file;) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      std::uint64_t word = NextRandom(state);
      // Low byte first by shifting, so the file does not depend on the machine's byte order.
      for (int b = 0; b < 8; ++b) block[i + b] = static_cast<char>(word >> (8 * b));
    }
    // Only the last block is cut: 1.5 MiB is written as 1048576 and then 524288 bytes.
    std::size_t chunk = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    file.write(block.data(), static_cast<std::streamsize>(chunk));
    left -= chunk;
  }
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::vector<char> MakeTorrent(const TorrentRecipe& recipe, const HashProgress& progress) {
  // Made absolute because the parent folder is needed for hashing, and a bare file name has none.
  std::filesystem::path payload = std::filesystem::absolute(recipe.payload);
  if (!std::filesystem::is_regular_file(payload)) throw std::runtime_error("no payload file " + payload.string());
  KeepEnginePathsInUtf8();
  libtorrent::file_storage files;
  files.add_file(payload.filename().string(), static_cast<std::int64_t>(std::filesystem::file_size(payload)));

  libtorrent::create_torrent torrent(files, recipe.pieceLength, libtorrent::create_torrent::v1_only);
  // A fixed date keeps the clock out of the torrent.
  torrent.set_creation_date(0);
  for (const std::string& url : recipe.trackers) torrent.add_tracker(url);
  for (const std::string& url : recipe.webSeeds) torrent.add_url_seed(url);
  if (!recipe.comment.empty()) torrent.set_comment(recipe.comment.c_str());

  libtorrent::settings_pack settings;
  // hardware_concurrency may return 0 when the count is unknown.
  settings.set_int(libtorrent::settings_pack::hashing_threads,
                   std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
  int hashed = 0;
  auto pieceHashed = [&](libtorrent::piece_index_t) {
    if (progress) progress(++hashed, torrent.num_pieces());
  };
  libtorrent::error_code error;
  // Joins this folder with the name stored in files to find the payload; the hashes must be set
  // before generate() below.
  libtorrent::set_piece_hashes(torrent, payload.parent_path().string(), settings, pieceHashed, error);
  if (error) throw std::runtime_error(payload.string() + ": " + error.message());

  std::vector<char> bytes;
  libtorrent::bencode(std::back_inserter(bytes), torrent.generate());
  return bytes;
}
