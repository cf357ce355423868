#include "disk_watch_list.h"

#include <algorithm>

void DiskWatchList::Add(const std::shared_ptr<DiskFiles>& files) {
  files->SetSeenListener([this] { Wake(); });
  {
    std::lock_guard<std::mutex> lock(mutex);
    watched.push_back(files);
  }
  Wake();
}

void DiskWatchList::Remove(const DiskFiles* files) {
  std::unique_lock<std::mutex> lock(mutex);
  auto found = std::find_if(watched.begin(), watched.end(),
                            [files](const auto& each) { return each.get() == files; });
  if (found == watched.end()) return;
  (*found)->SetSeenListener(nullptr);
  watched.erase(found);
  Wake();  // to let go of its folders
  idle.wait(lock, [this] { return !looking; });
}

void DiskWatchList::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    for (const auto& files : watched) files->SetSeenListener(nullptr);
  }
  Wake();
  thread.join();
}
