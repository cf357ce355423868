/*
 * Takes a file's identity, size and times from stat and compares two such states. Change tests
 * identity first, then size, then times, so the reason it gives is the most specific one that
 * applies.
 */
#include "file_state.h"

namespace {

bool SameTime(const timespec& one, const timespec& other) {
  return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

}  // namespace

std::optional<FileState> StateOf(const std::filesystem::path& path) {
  struct stat status {};
  // Failures other than a missing file also give nothing; errno still holds the cause for the
  // caller.
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileState{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

bool SameFile(const FileState& one, const FileState& other) {
  return one.device == other.device && one.inode == other.inode;
}

std::optional<std::string> Change(const FileState& before, const FileState& after) {
  if (!SameFile(before, after)) return "another file took its name";
  if (before.size != after.size) {
    return "its size went from " + std::to_string(before.size) + " to " + std::to_string(after.size) + " bytes";
  }
  // The change time moves with every write, even one that puts the modification time back.
  if (!SameTime(before.modified, after.modified) || !SameTime(before.changed, after.changed)) {
    return "it was written to";
  }
  return std::nullopt;
}
