#include "kernel/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "kernel/kernel_objects.h"
#include "kernel/last_error.h"
#include "kernel/sha256.h"

namespace platform {
namespace {

// /run/lock is the machine's directory for lock files; /tmp stands in where
// it is missing. Both are shared by all users (sticky, world-writable).
std::string LockDirectory() {
  struct stat info;
  if (stat("/run/lock", &info) == 0 && S_ISDIR(info.st_mode)) return "/run/lock";
  return "/tmp";
}

// The creator holds an exclusive flock on the lock file; the kernel drops it
// when the process ends, however it ends.
class NamedMutex : public KernelObject {
 public:
  NamedMutex(std::string path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) {}
  ~NamedMutex() override {
    if (lockFd_ < 0) return;
    // Removed while still locked, so a process that opened the old file
    // notices (see TakeLock) and starts over with a new one.
    unlink(path_.c_str());
    close(lockFd_);
  }

 private:
  std::string path_;
  int lockFd_;  // -1 for a handle to a mutex that another creator owns
};

// Opens the lock file, creating it if missing. Never follows a link nor
// opens anything but a regular file: the directory is shared with everyone.
int OpenLockFile(const std::string& path) {
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
      fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST) continue;  // someone else created it first
      if (fd >= 0) fchmod(fd, 0666);            // other users must open it too
    }
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd);
      errno = EACCES;
      return -1;
    }
    return fd;
  }
  errno = EAGAIN;
  return -1;
}

bool IsStillNamed(int fd, const std::string& path) {
  struct stat open, named;
  return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

enum class LockResult { Taken, HeldElsewhere, Failed };

// Takes the lock of `path` into `lockFd`.
LockResult TakeLock(const std::string& path, int& lockFd) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = OpenLockFile(path);
    if (fd < 0) return LockResult::Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      close(fd);
      errno = error;
      return error == EWOULDBLOCK ? LockResult::HeldElsewhere : LockResult::Failed;
    }
    if (IsStillNamed(fd, path)) {
      lockFd = fd;
      return LockResult::Taken;
    }
    close(fd);  // its owner removed it before we got the lock
  }
  errno = EAGAIN;
  return LockResult::Failed;
}

}  // namespace

std::string MutexFileName(const std::string& name) { return "quillow-mutex-" + Sha256Hex(name); }

}  // namespace platform

// The initial-owner flag makes no difference: a mutex is owned by the
// process that created it, and no wait function is offered.
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = platform::LockDirectory() + "/" + platform::MutexFileName(name);
  int lockFd = -1;
  switch (platform::TakeLock(path, lockFd)) {
    case platform::LockResult::Failed:
      return platform::FailWithErrno<HANDLE>(nullptr);
    case platform::LockResult::HeldElsewhere: {
      HANDLE handle = platform::AddKernelObject(std::make_unique<platform::NamedMutex>(path, -1));
      SetLastError(ERROR_ALREADY_EXISTS);
      return handle;
    }
    case platform::LockResult::Taken:
      break;
  }
  HANDLE handle = platform::AddKernelObject(std::make_unique<platform::NamedMutex>(path, lockFd));
  SetLastError(ERROR_SUCCESS);
  return handle;
}
