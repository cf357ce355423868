/*
 * Stands between a test program and the C library's file calls: the linker sends each wrapped call
 * to its __wrap_ function, which reaches the library through the matching __real_ one. Four of the
 * wrappers add an entry to a shared list while tracing is on, and the open wrapper can instead
 * fail for one chosen path. The list, the tracing flag and the chosen failure share one mutex,
 * since calls may come from several threads.
 */
#include "file_trace.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdarg>
#include <mutex>

namespace {

std::mutex s_mutex;
bool s_tracing = false;
std::vector<FileCall> s_calls;
std::string s_failingPath;
int s_openError = 0;

std::string PathOf(int fd) {
  char path[PATH_MAX];
  ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
  // readlink adds no terminating zero, so the string is built from the returned length; a failed
  // lookup gives an empty path.
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

void Record(const char* call, const std::string& path) {
  std::lock_guard<std::mutex> lock(s_mutex);
  if (s_tracing) s_calls.push_back({call, path});
}

bool Tracing() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_tracing;
}

int OpenError(const char* path) {
  std::lock_guard<std::mutex> lock(s_mutex);
  // Zero means no failure is set. Paths are compared as text, so another spelling of the same file
  // still opens.
  return s_openError != 0 && s_failingPath == path ? s_openError : 0;
}

}  // namespace

void StartFileTrace() {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_calls.clear();
  s_tracing = true;
}

std::vector<FileCall> StopFileTrace() {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_tracing = false;
  return std::move(s_calls);
}

std::vector<FileCall> FileTraceSoFar() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_calls;
}

void FailOpens(const std::string& path, int error) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_failingPath = path;
  s_openError = error;
}

void FailNoOpens() { FailOpens(std::string(), 0); }

extern "C" {

ssize_t __real_pwrite64(int fd, const void* data, size_t length, off_t at);
int __real_fdatasync(int fd);
int __real_rename(const char* from, const char* to);
int __real_stat64(const char* path, struct stat64* status);
int __real_open64(const char* path, int flags, ...);

ssize_t __wrap_pwrite64(int fd, const void* data, size_t length, off_t at) {
  ssize_t written = __real_pwrite64(fd, data, length, at);
  // Checking first spares the readlink when no trace runs; Record checks again under the lock, as
  // tracing may have stopped in between.
  if (Tracing()) Record("pwrite", PathOf(fd));
  return written;
}

int __wrap_fdatasync(int fd) {
  int result = __real_fdatasync(fd);
  if (Tracing()) Record("fdatasync", PathOf(fd));
  return result;
}

int __wrap_rename(const char* from, const char* to) {
  // Noted before the call, so a rename that fails is listed too.
  Record("rename", to);
  return __real_rename(from, to);
}

int __wrap_stat64(const char* path, struct stat64* status) {
  Record("stat", path);
  return __real_stat64(path, status);
}

int __wrap_open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list more;
    va_start(more, flags);
    mode = static_cast<mode_t>(va_arg(more, int));
    va_end(more);
  }
  if (int error = OpenError(path)) {
    errno = error;
    return -1;
  }
  return __real_open64(path, flags, mode);
}
}
