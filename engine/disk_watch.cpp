/*
 * Runs one thread that calls LookAtFiles on the watched files once per period, and sleeps without
 * a timeout while there are none. The looks run on a copy of the list with the mutex released, so
 * Watch need not wait for them.
 */
#include "disk_watch.h"

#include <algorithm>

DiskWatch::DiskWatch(std::chrono::milliseconds period)
    : period_(period), thread_([this] { Run(); }) {}

DiskWatch::~DiskWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void DiskWatch::Watch(const std::shared_ptr<DiskFiles>& files) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    watched_.push_back(files);
  }
  wake_.notify_all();
}

void DiskWatch::Unwatch(const DiskFiles* files) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::erase_if(watched_, [files](const auto& watched) { return watched.get() == files; });
  // A look under way may still use its copy of the list, so erasing the entry is not enough.
  wake_.wait(lock, [this] { return !looking_; });
}

void DiskWatch::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (watched_.empty()) {
      wake_.wait(lock, [this] { return stop_ || !watched_.empty(); });
      continue;
    }
    if (wake_.wait_for(lock, period_, [this] { return stop_; })) break;
    std::vector<std::shared_ptr<DiskFiles>> watched = watched_;
    looking_ = true;
    lock.unlock();
    for (const auto& files : watched) files->LookAtFiles();
    lock.lock();
    looking_ = false;
    wake_.notify_all();
  }
}
