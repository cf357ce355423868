// SHA-1 of pieces from the blocks as they are written: a piece whose blocks
// all came in order needs no reading back to be checked. Where lanes pay
// (Sha1Lanes), its blocks are held until several pieces can be hashed
// together, which costs a fraction of hashing each on its own; elsewhere
// each block goes into its piece's hash as it is written. Anything else (a
// block out of order or written again, a pad block never written) forgets
// the piece, and its hash is read from the files instead.
//
// The pieces are split into parts, one per disk thread, as the threads split
// them: each part is only ever touched by its own thread, so nothing here
// takes a lock.
#pragma once

#include "disk_blocks.h"
#include "sha1_lanes.h"

#include <libtorrent/hasher.hpp>
#include <libtorrent/sha1_hash.hpp>
#include <libtorrent/units.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

class DiskPieceHashes {
 public:
  // The piece's hash, or nothing when it must be read back from the files.
  using Answer = std::function<void(const std::optional<libtorrent::sha1_hash>&)>;

  // `heldBytes`: what all parts together may hold before hashing.
  DiskPieceHashes(int parts, std::int64_t heldBytes, DiskBlocks& blocks);
  ~DiskPieceHashes();  // gives back what is held
  DiskPieceHashes(const DiskPieceHashes&) = delete;
  DiskPieceHashes& operator=(const DiskPieceHashes&) = delete;

  // Keeps the block (true) when it continues its piece in order and the
  // piece goes in lanes; a piece alone takes it into its hash at once, and
  // one out of order is forgotten: then the caller keeps the block.
  bool Hold(libtorrent::piece_index_t piece, int offset, char* block, int length);
  // The piece's `size` bytes are complete: `answer` is called once its lane
  // has run, or at once with nothing when they were not all held in order.
  void Await(libtorrent::piece_index_t piece, int size, Answer answer);
  // Gives back the piece's blocks; a waiting answer gets nothing.
  void Forget(libtorrent::piece_index_t piece);
  // Whether the part of `piece` should be hashed now: a full set of lanes is
  // waiting, or it holds its share.
  bool Due(libtorrent::piece_index_t piece) const;
  // How many pieces of the part wait for their answer.
  int Waiting(libtorrent::piece_index_t piece) const;
  // Hashes what the part of `piece` holds and answers its waiting pieces.
  void Run(libtorrent::piece_index_t piece);

 private:
  struct Block {
    char* data;
    int length;
  };
  struct Piece {
    std::vector<Block> held;  // in order, after the `hashed` bytes
    std::int64_t hashed = 0;
    std::int64_t next = 0;  // hashed and held
    Sha1Lanes::State state = Sha1Lanes::kStart;
    // Set when too few pieces came together to be worth lanes: the piece
    // is hashed on its own from then on.
    std::optional<libtorrent::hasher> alone;
    int size = 0;  // set once the piece is complete
    Answer answer;
  };
  struct Part {
    std::unordered_map<int, Piece> pieces;
    std::int64_t heldBytes = 0;
    int waiting = 0;
  };
  using Found = std::unordered_map<int, Piece>::iterator;
  Part& PartOf(libtorrent::piece_index_t piece);
  const Part& PartOf(libtorrent::piece_index_t piece) const;
  void RunLanes(Part& part, const std::vector<Found>& group);
  void RunAlone(Part& part, Found found);
  // Gives back the piece's blocks, forgets it and answers it if it waits:
  // with its hash, or with nothing when it must be read back.
  void End(Part& part, Found found, const std::optional<libtorrent::sha1_hash>& hash);

  DiskBlocks& blocks_;
  const std::int64_t partBytes_;
  std::vector<Part> parts_;
};
