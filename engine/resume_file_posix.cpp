/*
 * Stamps, reads and replaces resume files through POSIX calls. A read gathers the whole file
 * before decoding it; a file that cannot be opened or read gives empty resume data, while bad
 * contents throw. A write fills the temporary file, syncs and closes it, renames it over the
 * target and then syncs the folder. Once a step has failed, a later failure in cleaning up does
 * not replace its error.
 */
#include "resume_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool ReadAll(int fd, std::vector<char>& bytes) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal that came before any byte was read is no failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

}  // namespace

FileStamp StampFile(const std::string& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  auto modified = std::filesystem::last_write_time(path, error);
  if (error) return {};
  return {static_cast<std::int64_t>(size), modified.time_since_epoch().count()};
}

ResumeData ReadResumeFile(const std::filesystem::path& path) {
  // A link in the file's place makes the open fail, and so counts as no resume data.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  std::vector<char> bytes;
  bool read = ReadAll(fd, bytes);
  ::close(fd);
  if (!read) return {};
  return DecodeResumeData(bytes);
}

namespace {

std::error_code Errno() { return std::error_code(errno, std::generic_category()); }

bool WriteAll(int fd, const std::vector<char>& data, std::error_code& error) {
  std::size_t written = 0;
  while (written < data.size()) {
    // A write may take only a part: when 60 of 100 bytes are taken, the next starts at offset 60
    // with 40 left.
    ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so the error is named here.
      error = n < 0 ? Errno() : std::make_error_code(std::errc::no_space_on_device);
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// The rename is durable only once the folder itself is synced.
bool SyncFolder(const std::filesystem::path& folder, std::error_code& error) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool synced = fd >= 0 && ::fsync(fd) == 0;
  // Taken before the close below, which may change errno.
  if (!synced) error = Errno();
  if (fd >= 0 && ::close(fd) != 0 && synced) {
    error = Errno();
    synced = false;
  }
  return synced;
}

// Writes and syncs the whole file, then closes it.
bool WriteAndClose(int fd, const std::vector<char>& data, std::error_code& error) {
  bool written = WriteAll(fd, data, error);
  if (written && ::fsync(fd) != 0) {
    error = Errno();
    written = false;
  }
  // Some file systems report a failed write only at close, so that counts as well.
  if (::close(fd) != 0 && written) {
    error = Errno();
    written = false;
  }
  return written;
}

}  // namespace

bool WriteResumeFile(const std::filesystem::path& path, const std::vector<char>& data,
                     std::error_code& error) {
  std::filesystem::path temporary = ResumeTemporaryPath(path);
  // Made anew, never through a link, and for the owner's eyes only: resume
  // data tells what a person downloads and where. A temporary file left by
  // a write cut short goes first.
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = Errno();
    return false;
  }
  bool written = WriteAndClose(fd, data, error);
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = Errno();
    written = false;
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return false;
  }
  // A bare file name has an empty parent path, which open would refuse.
  return SyncFolder(path.parent_path().empty() ? "." : path.parent_path(), error);
}
