// 16 KiB block buffers for the disk back end, kept for reuse: a fresh
// allocation for every block makes the heap grow and shrink, and the page
// faults of that cost more than the copy itself.
#pragma once

#include <mutex>
#include <vector>

class DiskBlocks {
 public:
  explicit DiskBlocks(std::size_t keep) : keep_(keep) {}
  ~DiskBlocks();
  DiskBlocks(const DiskBlocks&) = delete;
  DiskBlocks& operator=(const DiskBlocks&) = delete;

  char* Take();            // a block of default_block_size bytes
  void Give(char* block);  // back for reuse; beyond `keep` blocks, freed

 private:
  const std::size_t keep_;
  std::mutex mutex_;
  std::vector<char*> free_;
};
