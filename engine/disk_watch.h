// Looks at the payload files (DiskFiles::LookAtFiles) when the kernel tells
// that something happened to one of them or to a folder on its path: the
// back end otherwise finds out what another program did to a file only when
// the engine reads or writes it, and a download that seeds with no peer does
// neither. A look is a stat of each file; in between, the thread sleeps until
// the kernel or the back end wakes it, so an idle program is not woken.
// Where the kernel cannot tell (no notifications to be had, or too many
// folders watched on the machine), it looks every 2 s instead.
//
// disk_watch_posix.cpp is the Linux one (inotify), disk_watch_win32.cpp the
// Windows one (change notifications); disk_watch_list.cpp what they share.
#pragma once

#include "disk_files.h"

#include <memory>

class DiskWatch {
 public:
  DiskWatch();
  ~DiskWatch();
  DiskWatch(const DiskWatch&) = delete;
  DiskWatch& operator=(const DiskWatch&) = delete;

  void Watch(const std::shared_ptr<DiskFiles>& files);
  // Returns once no look at the files runs any more.
  void Unwatch(const DiskFiles* files);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
