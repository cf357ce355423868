/*
 * Add queues answers, and Flush posts a single RunBatch that takes everything queued by the time
 * it runs, including answers added after the post.
 */
#include "disk_completions.h"

std::shared_ptr<DiskCompletions> DiskCompletions::Make(libtorrent::io_context& ios) {
  return std::shared_ptr<DiskCompletions>(new DiskCompletions(ios));
}

void DiskCompletions::Add(std::function<void()> answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(std::move(answer));
}

void DiskCompletions::Flush() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.empty() || posted_) return;
    posted_ = true;
  }
  // The batch keeps this alive: it may run after the back end has gone.
  libtorrent::post(ios_, [self = shared_from_this()] { self->RunBatch(); });
}

void DiskCompletions::RunBatch() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(pending_);
    // Cleared under the same lock as the swap, so an answer added later can have its Flush post a
    // new batch.
    posted_ = false;
  }
  for (auto& answer : batch) answer();
}
