/*
 * Works out which paths need watching and passes files to and from the watching thread. Changes to
 * the list are made under `mutex` and followed by Wake, so that the thread takes them up.
 */
#include "disk_watch_list.h"

#include <algorithm>

std::map<std::filesystem::path, unsigned> PlacesToWatch(
    const std::vector<std::shared_ptr<DiskFiles>>& files,
    std::filesystem::path (*pathOf)(const std::string& utf8)) {
  std::map<std::filesystem::path, unsigned> places;
  for (const auto& each : files) {
    for (const std::string& path : each->LookedAtPaths()) {
      std::filesystem::path place = pathOf(path);
      // For /a/b/f this marks f as a file, /a/b as its folder, and /a and / as above. Flags are
      // combined, since /a may hold a watched file itself.
      places[place] |= kWatchedFile;
      place = place.parent_path();
      places[place] |= kWatchedFolder;
      while (place.has_relative_path() && place.has_parent_path()) {
        place = place.parent_path();
        places[place] |= kWatchedAbove;
      }
    }
  }
  return places;
}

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
  // Outside the lock, which the thread needs to read `stop` before it can end.
  Wake();
  thread.join();
}
