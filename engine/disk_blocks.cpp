/*
 * Recycles block buffers through a mutex-guarded free list, and allocates a new one only when the
 * list is empty.
 */
#include "disk_blocks.h"

#include <libtorrent/disk_interface.hpp>

DiskBlocks::~DiskBlocks() {
  // Only blocks already given back are freed here.
  for (char* block : free_) delete[] block;
}

char* DiskBlocks::Take() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      char* block = free_.back();
      free_.pop_back();
      return block;
    }
  }
  return new char[libtorrent::default_block_size];
}

void DiskBlocks::Give(char* block) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.size() < keep_) {
      free_.push_back(block);
      return;
    }
  }
  delete[] block;
}
