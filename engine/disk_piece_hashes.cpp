#include "disk_piece_hashes.h"

namespace lt = libtorrent;

void DiskPieceHashes::Wrote(lt::piece_index_t piece, int offset, const char* data, int length) {
  std::lock_guard<std::mutex> lock(mutex_);
  int key = static_cast<int>(piece);
  auto found = partial_.find(key);
  if (found == partial_.end() && offset == 0) found = partial_.emplace(key, Partial()).first;
  if (found == partial_.end()) return;
  if (found->second.next != offset) {
    partial_.erase(found);
    return;
  }
  found->second.sha1.update(data, length);
  found->second.next += length;
}

bool DiskPieceHashes::Take(lt::piece_index_t piece, int size, lt::sha1_hash& hash) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = partial_.find(static_cast<int>(piece));
  if (found == partial_.end()) return false;
  bool whole = found->second.next == size;
  if (whole) hash = found->second.sha1.final();
  partial_.erase(found);
  return whole;
}

void DiskPieceHashes::Forget(lt::piece_index_t piece) {
  std::lock_guard<std::mutex> lock(mutex_);
  partial_.erase(static_cast<int>(piece));
}
