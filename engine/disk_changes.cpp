#include "disk_changes.h"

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
std::set<std::string> s_changed;

}  // namespace

libtorrent::error_code FileChangeError(FileChange change) {
  static const FileChangeCategory s_category;
  return {static_cast<int>(change), s_category};
}

void NoteChangedFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_changed.insert(path);
}

void ForgetChangedFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_changed.erase(path);
}

bool IsChangedFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_changed.count(path) > 0;
}
