// What the disk watches of each system share: the files watched, the places
// on their paths to watch, and the hand-over between Watch/Unwatch and the
// watching thread, which wakes by the system's own means.
#pragma once

#include "disk_files.h"

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What a place is watched for; a folder may be watched for both.
enum WatchedFor : unsigned {
  // A file looked at: what is done to it under any of its names (a write
  // through a hard link in another folder is told to that folder only).
  kWatchedFile = 1,
  kWatchedFolder = 2,  // a folder holding one: the files in it
  kWatchedAbove = 4,   // a folder above one: the folders in it
};

// Each file looked at, its folder and every folder above it, with what each
// is watched for; `pathOf` makes a path of the system's from a UTF-8 one.
std::map<std::filesystem::path, unsigned> PlacesToWatch(
    const std::vector<std::shared_ptr<DiskFiles>>& files,
    std::filesystem::path (*pathOf)(const std::string& utf8));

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
