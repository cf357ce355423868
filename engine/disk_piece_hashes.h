// SHA-1 of pieces taken while their blocks are written: a piece whose blocks
// all came in order needs no reading back to be checked. Anything else (a
// block out of order or written again, a pad block never written) forgets
// the piece, and its hash is read from the files instead.
//
// The calls for one piece come from one thread at a time (each disk thread
// keeps to its own pieces); calls for different pieces may overlap.
#pragma once

#include <libtorrent/hasher.hpp>
#include <libtorrent/units.hpp>

#include <array>
#include <mutex>
#include <unordered_map>

class DiskPieceHashes {
 public:
  void Wrote(libtorrent::piece_index_t piece, int offset, const char* data, int length);
  // The piece's hash when all `size` bytes were written in order; either way
  // the piece is forgotten.
  bool Take(libtorrent::piece_index_t piece, int size, libtorrent::sha1_hash& hash);
  void Forget(libtorrent::piece_index_t piece);

 private:
  struct Partial {
    libtorrent::hasher sha1;
    int next = 0;
  };
  // Pieces spread over several maps by number, as they are over the disk
  // threads: a lock that every block of every thread took was contended for
  // a fifth of their time, and a contended lock costs a trip through the
  // kernel.
  struct Shard {
    std::mutex mutex;
    std::unordered_map<int, Partial> partial;
  };
  Shard& ShardOf(libtorrent::piece_index_t piece);

  std::array<Shard, 16> shards_;
};
