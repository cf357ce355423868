#include "disk_watch.h"

#include "disk_watch_list.h"
#include "win32_path.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Without word from the system, a look this often.
constexpr std::chrono::milliseconds kLookPeriod(2000);
// With it, a look at most this often: the back end's own writes are told
// too while a download runs.
constexpr std::chrono::milliseconds kLookGap(1000);

// A folder holding a payload file: a file in it made, removed, renamed,
// written or cut. A folder's own removal or rename is told in the folder
// above it, so each folder above is watched for its folders' names.
constexpr DWORD kFolderChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                 FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                 FILE_NOTIFY_CHANGE_ATTRIBUTES;
constexpr DWORD kAboveChanges = FILE_NOTIFY_CHANGE_DIR_NAME;

// One wait takes this many handles, the wake-up event among them.
constexpr std::size_t kMostFolders = MAXIMUM_WAIT_OBJECTS - 1;

std::filesystem::path WidePathOf(const std::string& utf8) { return WidePath(utf8); }

std::string Reason(const char* call, DWORD error) {
  return std::string(call) + ": " + std::system_category().message(static_cast<int>(error));
}

}  // namespace

struct DiskWatch::State final : DiskWatchList {
  // An auto-reset event: set by Watch, Unwatch, a file first seen, and the end.
  HANDLE wake = nullptr;
  // The thread's own: whether the system tells of changes (else the files
  // are looked at every kLookPeriod), and a notification handle for each
  // folder watched with the changes it waits for.
  bool notifying = true;
  std::map<std::pair<std::wstring, DWORD>, HANDLE> folders;
  ~State() {
    EndWatches();
    if (wake) CloseHandle(wake);
  }

  void Wake() const override { SetEvent(wake); }

  void Run();
  void Rewatch(const std::vector<std::shared_ptr<DiskFiles>>& files);
  void EndWatches() {
    for (const auto& [folder, handle] : folders) FindCloseChangeNotification(handle);
    folders.clear();
  }
  void FallBack(const std::string& why);
};

DiskWatch::DiskWatch() : state_(std::make_unique<State>()) {
  state_->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!state_->wake) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateEvent");
  }
  state_->thread = std::thread([state = state_.get()] { state->Run(); });
}

DiskWatch::~DiskWatch() { state_->Stop(); }

void DiskWatch::Watch(const std::shared_ptr<DiskFiles>& files) { state_->Add(files); }

void DiskWatch::Unwatch(const DiskFiles* files) { state_->Remove(files); }

void DiskWatch::State::Run() {
  Clock::time_point lastLook = Clock::now() - kLookPeriod;
  bool told = false;  // of something since the last look
  for (;;) {
    if (!notifying) {
      std::lock_guard<std::mutex> lock(mutex);
      told = !watched.empty();
    }
    const auto due = lastLook + (notifying ? kLookGap : kLookPeriod);
    DWORD timeout = INFINITE;
    if (told) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
      timeout = static_cast<DWORD>(std::max<std::int64_t>(0, left.count()));
    }
    std::vector<HANDLE> handles{wake};
    for (const auto& [folder, handle] : folders) handles.push_back(handle);
    const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(),
                                               FALSE, timeout);
    if (woken == WAIT_FAILED) FallBack(Reason("WaitForMultipleObjects", GetLastError()));
    const bool rewatch = woken == WAIT_OBJECT_0;
    if (woken > WAIT_OBJECT_0 && woken < WAIT_OBJECT_0 + handles.size()) {
      told = true;
      // Waited for again; the other folders' changes wait for the next turn.
      if (!FindNextChangeNotification(handles[woken - WAIT_OBJECT_0])) {
        FallBack(Reason("FindNextChangeNotification", GetLastError()));
      }
    }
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
    // After a look too: a folder made anew at a path is watched anew.
    if (notifying) Rewatch(files);
    {
      std::lock_guard<std::mutex> lock(mutex);
      looking = false;
    }
    idle.notify_all();
  }
}

// Watches the folder of each file looked at and every folder above it. A
// change notification is had for a folder only, so a file is not watched
// itself: a write through a hard link in another folder is not told.
void DiskWatch::State::Rewatch(const std::vector<std::shared_ptr<DiskFiles>>& files) {
  std::map<std::wstring, DWORD> wanted;
  for (const auto& [place, watchedFor] : PlacesToWatch(files, WidePathOf)) {
    const DWORD changes = (watchedFor & kWatchedFolder ? kFolderChanges : 0) |
                          (watchedFor & kWatchedAbove ? kAboveChanges : 0);
    if (changes != 0) wanted[place.wstring()] = changes;
  }
  if (wanted.size() > kMostFolders) {
    return FallBack("more than " + std::to_string(kMostFolders) + " folders to watch");
  }
  std::map<std::pair<std::wstring, DWORD>, HANDLE> now;
  for (const auto& [folder, changes] : wanted) {
    auto kept = folders.find({folder, changes});
    if (kept != folders.end()) {
      now.insert(folders.extract(kept));
      continue;
    }
    HANDLE handle = FindFirstChangeNotificationW(LongPath(folder).c_str(), FALSE, changes);
    const DWORD error = GetLastError();
    if (handle != INVALID_HANDLE_VALUE) {
      now[{folder, changes}] = handle;
    } else if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
      // (A folder gone is not watched: the look it sets off finds out.)
      for (const auto& [made, madeHandle] : now) FindCloseChangeNotification(madeHandle);
      return FallBack(Reason("FindFirstChangeNotification", error) + " (" + Utf8FromWide(folder) + ")");
    }
  }
  EndWatches();
  folders = std::move(now);
}

void DiskWatch::State::FallBack(const std::string& why) {
  OutputDebugStringA(("Quillow: payload files looked at every 2 s, the system does not tell of "
                      "their changes: " + why).c_str());
  notifying = false;
  EndWatches();
}
