// Hands the disk threads' answers to the network thread in batches. Each post
// to the engine's event loop wakes it through the kernel; with a block done
// every few microseconds, one post per block cost the disk threads a tenth of
// their time and the network thread a wake-up for each.
#pragma once

#include <libtorrent/io_context.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DiskCompletions : public std::enable_shared_from_this<DiskCompletions> {
 public:
  static std::shared_ptr<DiskCompletions> Make(libtorrent::io_context& ios);

  // Keeps `answer` for the network thread, after the answers added before it.
  void Add(std::function<void()> answer);
  // Hands what was added to the network thread, unless a batch is on its way.
  void Flush();

 private:
  explicit DiskCompletions(libtorrent::io_context& ios) : ios_(ios) {}
  void RunBatch();

  libtorrent::io_context& ios_;
  std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
  bool posted_ = false;
};
