/*
 * Turns blocks, handed in as they are written, into the SHA-1 of their piece. Hold collects them
 * in order, Await marks a piece complete and stores its answer, and Run hashes what one part has
 * gathered, through RunLanes side by side or RunAlone one by one. A `size` above zero marks a
 * piece that waits, and the part's `waiting` counts those. Pieces leave the map through End, which
 * gives back their blocks and keeps both counters right.
 */
#include "disk_piece_hashes.h"

#include <libtorrent/hasher.hpp>

#include <algorithm>

namespace lt = libtorrent;

// At least one part is made, so neither this division nor the modulo in PartOf meets a zero. A
// limit of 64 MiB over 4 parts lets each hold 16 MiB.
DiskPieceHashes::DiskPieceHashes(int parts, std::int64_t heldBytes, DiskBlocks& blocks)
    : blocks_(blocks), partBytes_(heldBytes / std::max(1, parts)),
      parts_(static_cast<std::size_t>(std::max(1, parts))) {}

// Only blocks are given back here: an answer still waiting is dropped without being called.
DiskPieceHashes::~DiskPieceHashes() {
  for (Part& part : parts_) {
    for (auto& [key, piece] : part.pieces) {
      for (const Block& block : piece.held) blocks_.Give(block.data);
    }
  }
}

DiskPieceHashes::Part& DiskPieceHashes::PartOf(lt::piece_index_t piece) {
  return parts_[static_cast<std::size_t>(static_cast<int>(piece)) % parts_.size()];
}

const DiskPieceHashes::Part& DiskPieceHashes::PartOf(lt::piece_index_t piece) const {
  return parts_[static_cast<std::size_t>(static_cast<int>(piece)) % parts_.size()];
}

// After a first block of 16384 bytes only offset 16384 is accepted: offset 0 again, or 32768, ends
// the piece. Later blocks of it then find no entry and are refused until offset 0 starts it anew.
bool DiskPieceHashes::Hold(lt::piece_index_t piece, int offset, char* block, int length) {
  Part& part = PartOf(piece);
  auto found = part.pieces.find(static_cast<int>(piece));
  if (found == part.pieces.end()) {
    if (offset != 0) return false;
    found = part.pieces.emplace(static_cast<int>(piece), Piece()).first;
    if (!Sha1Lanes::Pay()) found->second.alone.emplace();
  }
  Piece& held = found->second;
  // Only a piece's last block may end inside 64 bytes.
  if (held.size > 0 || held.next != offset || held.next % 64 != 0) {
    End(part, found, std::nullopt);
    return false;
  }
  if (held.alone) {  // hashed now, while the block is in the cache
    held.alone->update(block, length);
    held.hashed += length;
    held.next += length;
    return false;
  }
  held.held.push_back({block, length});
  held.next += length;
  part.heldBytes += length;
  return true;
}

void DiskPieceHashes::Await(lt::piece_index_t piece, int size, Answer answer) {
  Part& part = PartOf(piece);
  auto found = part.pieces.find(static_cast<int>(piece));
  // End answers only an earlier Await of the same piece, if there was one; the new `answer` is not
  // stored yet and so is called here.
  if (found == part.pieces.end() || found->second.size > 0 || found->second.next != size) {
    if (found != part.pieces.end()) End(part, found, std::nullopt);
    answer(std::nullopt);
    return;
  }
  found->second.size = size;
  found->second.answer = std::move(answer);
  ++part.waiting;
  // A piece alone has nothing left for Run to do, so it is answered within this call.
  if (found->second.alone && found->second.held.empty()) {
    End(part, found, found->second.alone->final());
  }
}

void DiskPieceHashes::Forget(lt::piece_index_t piece) {
  Part& part = PartOf(piece);
  auto found = part.pieces.find(static_cast<int>(piece));
  if (found != part.pieces.end()) End(part, found, std::nullopt);
}

bool DiskPieceHashes::Due(lt::piece_index_t piece) const {
  const Part& part = PartOf(piece);
  return part.waiting >= Sha1Lanes::kLanes || part.heldBytes > partBytes_;
}

int DiskPieceHashes::Waiting(lt::piece_index_t piece) const { return PartOf(piece).waiting; }

void DiskPieceHashes::Run(lt::piece_index_t piece) {
  Part& part = PartOf(piece);
  std::vector<Found> pieces;
  for (auto found = part.pieces.begin(); found != part.pieces.end(); ++found) {
    if (found->second.size > 0 || !found->second.held.empty()) pieces.push_back(found);
  }
  // Up to four lanes cost as much as hashing those pieces one by one: a
  // piece that starts among so few goes on alone (large pieces, a slow
  // download).
  bool few = pieces.size() <= 4;
  std::vector<Found> lanes;
  for (Found found : pieces) {
    Piece& held = found->second;
    // A hasher starts from the first byte and cannot take over a lane's saved state, so a piece
    // partly hashed in lanes stays in lanes even when few are left.
    if (few && held.hashed == 0) held.alone.emplace();
    if (held.alone) {
      RunAlone(part, found);
    } else {
      lanes.push_back(found);
    }
  }
  // The waiting pieces first, each group of lanes alike in length.
  std::sort(lanes.begin(), lanes.end(), [](Found a, Found b) {
    if ((a->second.size > 0) != (b->second.size > 0)) return a->second.size > 0;
    return a->second.held.size() > b->second.held.size();
  });
  for (std::size_t first = 0; first < lanes.size(); first += Sha1Lanes::kLanes) {
    std::size_t end = std::min(lanes.size(), first + Sha1Lanes::kLanes);
    RunLanes(part, std::vector<Found>(lanes.begin() + static_cast<std::ptrdiff_t>(first),
                                      lanes.begin() + static_cast<std::ptrdiff_t>(end)));
  }
}

// Loads each piece's state into a lane, feeds the held blocks step by step, then finishes the
// complete pieces and saves the state of the others for a later run.
void DiskPieceHashes::RunLanes(Part& part, const std::vector<Found>& group) {
  Sha1Lanes lanes;
  int count = static_cast<int>(group.size());
  std::size_t fed[Sha1Lanes::kLanes] = {};  // the blocks each lane takes
  std::size_t steps = 0;
  for (int i = 0; i < count; ++i) {
    const Piece& piece = group[static_cast<std::size_t>(i)]->second;
    lanes.Load(i, piece.state);
    fed[i] = piece.held.size();
    // An unfinished piece keeps a block that ends inside 64 bytes.
    if (piece.size == 0 && fed[i] > 0 && piece.held.back().length % 64 != 0) --fed[i];
    steps = std::max(steps, fed[i]);
  }
  for (std::size_t step = 0; step < steps; ++step) {
    const unsigned char* data[Sha1Lanes::kLanes] = {};
    std::uint32_t counts[Sha1Lanes::kLanes] = {};
    for (int i = 0; i < count; ++i) {
      // A lane that has run out of blocks keeps a null pointer and a count of 0 for this step.
      if (step >= fed[i]) continue;
      const Block& block = group[static_cast<std::size_t>(i)]->second.held[step];
      data[i] = reinterpret_cast<const unsigned char*>(block.data);
      // Only whole groups of 64 bytes are fed: a last block of 1000 bytes gives 15 of them, and
      // the 40 bytes from offset 960 are left to Finish as the tail.
      counts[i] = static_cast<std::uint32_t>(block.length / 64);
    }
    lanes.Feed(data, counts);
  }
  bool finish[Sha1Lanes::kLanes] = {};
  std::uint64_t length[Sha1Lanes::kLanes] = {};
  const unsigned char* tails[Sha1Lanes::kLanes] = {};
  for (int i = 0; i < count; ++i) {
    const Piece& piece = group[static_cast<std::size_t>(i)]->second;
    if (piece.size == 0) continue;
    finish[i] = true;
    // The length of the whole piece, earlier runs included, because SHA-1 ends its input with the
    // total length.
    length[i] = static_cast<std::uint64_t>(piece.size);
    // With nothing held, earlier runs took every block in whole groups of 64 bytes, so there is no
    // tail.
    if (!piece.held.empty()) {
      const Block& last = piece.held.back();
      tails[i] = reinterpret_cast<const unsigned char*>(last.data) +
                 (last.length - last.length % 64);
    }
  }
  lanes.Finish(finish, length, tails);  // the other lanes stand still
  for (int i = 0; i < count; ++i) {
    Found found = group[static_cast<std::size_t>(i)];
    Piece& piece = found->second;
    if (piece.size > 0) {
      End(part, found, lanes.Hash(i));
      continue;
    }
    // The saved state covers exactly the blocks given back below; one kept for its odd length
    // stays in `held` for the piece's completion.
    piece.state = lanes.Save(i);
    for (std::size_t b = 0; b < fed[i]; ++b) {
      piece.hashed += piece.held[b].length;
      part.heldBytes -= piece.held[b].length;
      blocks_.Give(piece.held[b].data);
    }
    piece.held.erase(piece.held.begin(), piece.held.begin() + static_cast<std::ptrdiff_t>(fed[i]));
  }
}

void DiskPieceHashes::RunAlone(Part& part, Found found) {
  Piece& piece = found->second;
  for (const Block& block : piece.held) {
    piece.alone->update(block.data, block.length);
    piece.hashed += block.length;
    part.heldBytes -= block.length;
    blocks_.Give(block.data);
  }
  piece.held.clear();
  if (piece.size > 0) End(part, found, piece.alone->final());
}

// The one place where a piece is erased; `found` and `piece` are invalid from then on.
void DiskPieceHashes::End(Part& part, Found found, const std::optional<lt::sha1_hash>& hash) {
  Piece& piece = found->second;
  for (const Block& block : piece.held) {
    blocks_.Give(block.data);
    part.heldBytes -= block.length;
  }
  // Moved out first, so that it outlives the entry and runs once the counters and the map are up
  // to date.
  Answer answer = std::move(piece.answer);
  if (piece.size > 0) --part.waiting;
  part.pieces.erase(found);
  if (answer) answer(hash);
}
