/*
 * Keeps two process-wide records under one mutex, both keyed by full path: files found changed,
 * with the reason, and files written into. The first note of a changed path wakes the listener,
 * and later notes do nothing until the path is forgotten. Forgetting a path in one record leaves
 * the other as it was.
 */
#include "disk_changes.h"

#include <map>
#include <mutex>
#include <set>

namespace {

class FileChangeCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "quillow.file-change"; }
  std::string message(int value) const override {
    return value == static_cast<int>(FileChange::kGone)
               ? "the file was removed or replaced by another program"
               : "the file was changed by another program";
  }
};

// Disk threads note, the program's thread asks.
std::mutex s_mutex;
std::map<std::string, libtorrent::error_code> s_changed;
std::set<std::string> s_written;
std::function<void()> s_listener;

}  // namespace

libtorrent::error_code FileChangeError(FileChange change) {
  // An error code holds only a pointer to its category, so the category must outlive the call.
  static const FileChangeCategory s_category;
  return {static_cast<int>(change), s_category};
}

void NoteChangedFile(const std::string& path, const libtorrent::error_code& why) {
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    // For a path already noted, emplace inserts nothing: the first reason stays and the listener
    // is not called again.
    if (!s_changed.emplace(path, why).second) return;
    // Copied here and called after the lock is released, so the listener may call these functions
    // without deadlocking on the mutex. The copy can still run just after SetFileChangeListener
    // has replaced it.
    listener = s_listener;
  }
  if (listener) listener();
}

void ForgetChangedFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_changed.erase(path);
}

bool IsChangedFile(const std::string& path) {
  return FileChangeOf(path).has_value();
}

std::optional<libtorrent::error_code> FileChangeOf(const std::string& path) {
  std::lock_guard<std::mutex> lock(s_mutex);
  auto found = s_changed.find(path);
  if (found == s_changed.end()) return std::nullopt;
  return found->second;
}

bool AnyChangedFile() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return !s_changed.empty();
}

void SetFileChangeListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_listener = std::move(listener);
}

void NoteWrittenFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_written.insert(path);
}

void ForgetWrittenFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_written.erase(path);
}

bool IsWrittenFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_written.count(path) > 0;
}
