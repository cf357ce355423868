#include "disk_piece_hashes.h"

namespace lt = libtorrent;

DiskPieceHashes::Shard& DiskPieceHashes::ShardOf(lt::piece_index_t piece) {
  return shards_[static_cast<std::size_t>(static_cast<int>(piece)) % shards_.size()];
}

void DiskPieceHashes::Wrote(lt::piece_index_t piece, int offset, const char* data, int length) {
  Shard& shard = ShardOf(piece);
  Partial* partial = nullptr;
  {
    std::lock_guard<std::mutex> lock(shard.mutex);
    int key = static_cast<int>(piece);
    auto found = shard.partial.find(key);
    if (found == shard.partial.end() && offset == 0) {
      found = shard.partial.emplace(key, Partial()).first;
    }
    if (found == shard.partial.end()) return;
    if (found->second.next != offset) {
      shard.partial.erase(found);
      return;
    }
    partial = &found->second;  // a map's elements stay where they are
  }
  // Outside the lock: only this thread touches this piece.
  partial->sha1.update(data, length);
  partial->next += length;
}

bool DiskPieceHashes::Take(lt::piece_index_t piece, int size, lt::sha1_hash& hash) {
  Shard& shard = ShardOf(piece);
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto found = shard.partial.find(static_cast<int>(piece));
  if (found == shard.partial.end()) return false;
  bool whole = found->second.next == size;
  if (whole) hash = found->second.sha1.final();
  shard.partial.erase(found);
  return whole;
}

void DiskPieceHashes::Forget(lt::piece_index_t piece) {
  Shard& shard = ShardOf(piece);
  std::lock_guard<std::mutex> lock(shard.mutex);
  shard.partial.erase(static_cast<int>(piece));
}
