/*
 * Carries out the payload file calls on POSIX descriptors. Open and OpenToSync store the
 * descriptor in handle_, which the reads, writes, syncs and looks use until the destructor closes
 * it. Looks by descriptor and by path are filled in by the same function, so SameFile can compare
 * them.
 */
#include "system_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

// To be called right after the failing call, before another one can change errno.
libtorrent::error_code Errno() { return libtorrent::error_code(errno, libtorrent::generic_category()); }

std::int64_t Nanoseconds(const timespec& time) {
  // Widened before multiplying, so the product is computed in 64 bits even where time_t is
  // narrower.
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileLook LookOf(const struct stat& status) {
  FileLook look;
  look.size = status.st_size;
  look.modified = Nanoseconds(status.st_mtim);
  look.named = status.st_nlink != 0;
  look.volume = status.st_dev;
  look.index = status.st_ino;
  return look;
}

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

SystemFile::~SystemFile() {
  if (IsOpen()) close(Descriptor(handle_));
}

bool SystemFile::Open(const std::string& path, bool create, libtorrent::error_code& error) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  // Set from the read-write attempt alone, so it stays false when the read-only open below
  // succeeds.
  writable_ = fd >= 0;
  // Only a refusal of write access is worth a second try; with create set, the caller gets the
  // error instead of a read-only file.
  if (fd < 0 && !create && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    error = Errno();
    return false;
  }
  handle_ = fd;
  return true;
}

bool SystemFile::OpenToSync(const std::string& path, libtorrent::error_code& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = Errno();
    return false;
  }
  handle_ = fd;
  return true;
}

std::int64_t SystemFile::ReadAt(char* buffer, std::size_t length, std::int64_t offset,
                                libtorrent::error_code& error) {
  for (;;) {
    ssize_t n = pread(Descriptor(handle_), buffer, length, offset);
    // A signal came before any byte was read, so the same read is repeated. A short count is
    // returned as it is, and the caller asks for the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = Errno();
    return n;
  }
}

std::int64_t SystemFile::WriteAt(const char* buffer, std::size_t length, std::int64_t offset,
                                 libtorrent::error_code& error) {
  for (;;) {
    ssize_t n = pwrite(Descriptor(handle_), buffer, length, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing sets no errno, so it is reported as a full disk; otherwise a
      // caller looping over the remainder could spin forever. The length must therefore not be 0.
      error = n < 0 ? Errno() : libtorrent::error_code(ENOSPC, libtorrent::generic_category());
      return -1;
    }
    return n;
  }
}

bool SystemFile::Sync(libtorrent::error_code& error) {
  if (fdatasync(Descriptor(handle_)) == 0) return true;
  error = Errno();
  return false;
}

bool SystemFile::Look(FileLook& look, libtorrent::error_code& error) const {
  struct stat status {};
  if (fstat(Descriptor(handle_), &status) != 0) {
    error = Errno();
    return false;
  }
  look = LookOf(status);
  return true;
}

bool LookAtPath(const std::string& path, FileLook& look, libtorrent::error_code& error) {
  struct stat status {};
  // stat follows symbolic links, so the look describes the file that Open would reach.
  if (stat(path.c_str(), &status) != 0) {
    error = Errno();
    return false;
  }
  look = LookOf(status);
  return true;
}

void MakeFoldersAbove(const std::string& path, libtorrent::error_code& error) {
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
  if (made) error = libtorrent::error_code(made.value(), libtorrent::generic_category());
}

std::optional<std::uint64_t> AllocatedBytes(const std::string& path) {
  struct stat file;
  if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return std::nullopt;
  // st_blocks counts units of 512 bytes, not the file system's block size: 8 of them are 4096
  // bytes.
  return static_cast<std::uint64_t>(file.st_blocks) * 512;
}
