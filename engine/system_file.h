// The system's calls on payload files, for the disk back end (disk_files.h):
// system_file_posix.cpp (file descriptors) and system_file_win32.cpp
// (handles). Paths are UTF-8; errors are the system's own codes, which
// compare equal to the portable conditions (errc::no_such_file_or_directory).
#pragma once

#include <libtorrent/error_code.hpp>

#include <cstdint>
#include <optional>
#include <string>

// What the system tells of a file: enough to know it again, and to see that
// another program changed it.
struct FileLook {
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds, on the system's own clock
  bool named = true;          // false once its last name is gone
  // Which file it is: device and inode, or volume serial and file index.
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
};

inline bool SameFile(const FileLook& a, const FileLook& b) {
  return a.volume == b.volume && a.index == b.index;
}

// One open payload file. Other programs may read, write, rename and delete
// it meanwhile: the back end finds that out by looking.
class SystemFile {
 public:
  SystemFile() = default;
  SystemFile(const SystemFile&) = delete;
  SystemFile& operator=(const SystemFile&) = delete;
  ~SystemFile();

  // Opens read-write when allowed, so that a later write needs no second
  // open; a payload on read-only media can still be read and checked.
  // `create` makes a missing file (not its folders). False with `error` set.
  bool Open(const std::string& path, bool create, libtorrent::error_code& error);
  // Opens an existing file only to sync what was written into it. False
  // with `error` set.
  bool OpenToSync(const std::string& path, libtorrent::error_code& error);
  bool IsOpen() const { return handle_ != kNone; }
  bool Writable() const { return writable_; }

  // Bytes read at `offset`: 0 at the end of the file, -1 with `error` set.
  std::int64_t ReadAt(char* buffer, std::size_t length, std::int64_t offset,
                      libtorrent::error_code& error);
  // Bytes written at `offset`, at least one; -1 with `error` set.
  std::int64_t WriteAt(const char* buffer, std::size_t length, std::int64_t offset,
                       libtorrent::error_code& error);
  // The data written is on the disk once this returns true.
  bool Sync(libtorrent::error_code& error);
  bool Look(FileLook& look, libtorrent::error_code& error) const;

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;  // a descriptor, or a HANDLE
  bool writable_ = false;
};

// The file `path` names, without opening it for reading or writing. False
// with `error` set when there is none or it cannot be looked at.
bool LookAtPath(const std::string& path, FileLook& look, libtorrent::error_code& error);

// Makes the folders above `path` that are missing.
void MakeFoldersAbove(const std::string& path, libtorrent::error_code& error);

// The bytes the regular file at `path` takes on its disk (a file being
// downloaded may be sparse); nothing when there is no such file.
std::optional<std::uint64_t> AllocatedBytes(const std::string& path);
