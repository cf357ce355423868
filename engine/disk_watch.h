// Looks at the payload files every few seconds (DiskFiles::LookAtFiles): the
// back end otherwise finds out what another program did to a file only when
// the engine reads or writes it, and a download that seeds with no peer
// does neither. A look is a stat of each file; the thread sleeps while no
// download is watched.
#pragma once

#include "disk_files.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DiskWatch {
 public:
  explicit DiskWatch(std::chrono::milliseconds period);
  ~DiskWatch();
  DiskWatch(const DiskWatch&) = delete;
  DiskWatch& operator=(const DiskWatch&) = delete;

  void Watch(const std::shared_ptr<DiskFiles>& files);
  // Returns once no look at the files runs any more.
  void Unwatch(const DiskFiles* files);

 private:
  void Run();

  const std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<DiskFiles>> watched_;
  bool looking_ = false;
  bool stop_ = false;
  std::thread thread_;
};
