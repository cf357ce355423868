#include "disk_watch.h"

#include "disk_watch_list.h"
#include "engine_paths.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Without word from the kernel, a look this often.
constexpr std::chrono::milliseconds kLookPeriod(2000);
// With it, a look at most this often: the back end's own writes are told
// too, a block at a time, while a download runs.
constexpr std::chrono::milliseconds kLookGap(1000);

// A payload file itself: written or cut, its time or links changed.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB;
// A folder holding a payload file: what happens to a file in it, or to it.
constexpr std::uint32_t kFolderEvents = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                        IN_MOVE_SELF;
// A folder above it is removed only once empty: only its own move or end.
constexpr std::uint32_t kAboveEvents = IN_DELETE_SELF | IN_MOVE_SELF;

std::uint32_t EventsFor(unsigned watchedFor) {
  if (watchedFor == kWatchedFile) return kFileEvents;
  return (watchedFor & kWatchedFolder ? kFolderEvents : 0) |
         (watchedFor & kWatchedAbove ? kAboveEvents : 0) | IN_ONLYDIR;
}

std::string Reason(const char* call, int error) {
  const char* why = error == ENOSPC   ? "too many places watched (fs.inotify.max_user_watches)"
                    : error == EMFILE ? "too many watchers (fs.inotify.max_user_instances)"
                                      : std::strerror(error);
  return std::string(call) + ": " + why;
}

}  // namespace

struct DiskWatch::State final : DiskWatchList {
  // An eventfd: written by Watch, Unwatch, a file first seen, and the end.
  int wake = -1;
  // The thread's own: inotify, or -1 when the files are looked at every
  // kLookPeriod; the watch descriptor of each file and folder watched.
  int notify = -1;
  std::set<int> watches;
  ~State() {
    if (notify >= 0) close(notify);
    if (wake >= 0) close(wake);
  }

  void Wake() const override {
    std::uint64_t one = 1;
    ssize_t ignored = write(wake, &one, sizeof one);
    (void)ignored;  // fails only when the count is full: the thread is woken already
  }

  void Run();
  bool ReadEvents();
  void Rewatch(const std::vector<std::shared_ptr<DiskFiles>>& files);
  void FallBack(const std::string& why);
};

DiskWatch::DiskWatch() : state_(std::make_unique<State>()) {
  state_->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state_->wake < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  state_->notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (state_->notify < 0) state_->FallBack(Reason("inotify_init1", errno));
  state_->thread = std::thread([state = state_.get()] { state->Run(); });
}

DiskWatch::~DiskWatch() { state_->Stop(); }

void DiskWatch::Watch(const std::shared_ptr<DiskFiles>& files) { state_->Add(files); }

void DiskWatch::Unwatch(const DiskFiles* files) { state_->Remove(files); }

void DiskWatch::State::Run() {
  Clock::time_point lastLook = Clock::now() - kLookPeriod;
  bool told = false;  // of something since the last look
  for (;;) {
    if (notify < 0) {
      std::lock_guard<std::mutex> lock(mutex);
      told = !watched.empty();
    }
    const auto due = lastLook + (notify < 0 ? kLookPeriod : kLookGap);
    int timeout = -1;
    if (told) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
      timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    pollfd fds[] = {{wake, POLLIN, 0}, {notify, POLLIN, 0}};  // -1 is left out
    if (poll(fds, 2, timeout) < 0 && errno != EINTR && notify >= 0) {
      FallBack(Reason("poll", errno));
    }
    const bool rewatch = fds[0].revents & POLLIN;
    if (rewatch) {
      std::uint64_t count;
      ssize_t ignored = read(wake, &count, sizeof count);
      (void)ignored;  // nothing to read: woken all the same
    }
    if (notify >= 0 && (fds[1].revents & POLLIN)) told |= ReadEvents();
    const bool look = told && Clock::now() >= due;
    std::vector<std::shared_ptr<DiskFiles>> files;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stop) return;
      if (!look && !rewatch) continue;
      files = watched;
      looking = true;
    }
    if (look) {
      for (const auto& each : files) each->LookAtFiles();
      lastLook = Clock::now();
      told = false;
    }
    // After a look too: a file or folder made anew at a path is watched anew.
    if (notify >= 0) Rewatch(files);
    {
      std::lock_guard<std::mutex> lock(mutex);
      looking = false;
    }
    idle.notify_all();
  }
}

// Whether the kernel told of anything but a watch gone: the end of a
// folder's watch follows the event that ended it, and ours set off nothing.
bool DiskWatch::State::ReadEvents() {
  alignas(inotify_event) char buffer[4096];
  bool told = false;
  for (;;) {
    ssize_t got = read(notify, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return told;
    if (got <= 0) {
      FallBack(Reason("read inotify", got < 0 ? errno : EIO));
      return true;
    }
    for (const char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      told |= (event->mask & ~IN_IGNORED) != 0;
      at += sizeof(inotify_event) + event->len;
    }
  }
}

// Watches each file looked at, its folder and every folder above it.
void DiskWatch::State::Rewatch(const std::vector<std::shared_ptr<DiskFiles>>& files) {
  std::set<int> now;
  for (const auto& [place, watchedFor] : PlacesToWatch(files, PathFromUtf8)) {
    int descriptor = inotify_add_watch(notify, place.c_str(), EventsFor(watchedFor));
    if (descriptor >= 0) {
      now.insert(descriptor);
    } else if (errno != ENOENT && errno != ENOTDIR) {  // gone: the look it sets off finds out
      return FallBack(Reason("inotify_add_watch", errno) + " (" + place.string() + ")");
    }
  }
  for (int descriptor : watches) {
    // Fails for a place gone, whose watch the kernel ended with it.
    if (now.count(descriptor) == 0) inotify_rm_watch(notify, descriptor);
  }
  watches = std::move(now);
}

void DiskWatch::State::FallBack(const std::string& why) {
  OutputDebugStringA(("Quillow: payload files looked at every 2 s, the kernel does not tell of "
                      "their changes: " + why).c_str());
  if (notify >= 0) close(notify);
  notify = -1;
  watches.clear();
}
