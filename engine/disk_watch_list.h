// What the disk watches of each system share: the files watched, and the
// hand-over between Watch/Unwatch and the watching thread, which wakes by
// the system's own means.
#pragma once

#include "disk_files.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct DiskWatchList {
  std::mutex mutex;
  std::condition_variable idle;
  std::vector<std::shared_ptr<DiskFiles>> watched;
  bool looking = false;  // the thread is looking at the files
  bool stop = false;
  std::thread thread;

  virtual ~DiskWatchList() = default;
  virtual void Wake() const = 0;

  void Add(const std::shared_ptr<DiskFiles>& files);
  // Returns once no look at the files runs any more.
  void Remove(const DiskFiles* files);
  // Ends the thread; the files are no longer watched.
  void Stop();
};
