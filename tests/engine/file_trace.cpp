#include "file_trace.h"

#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <mutex>

namespace {

std::mutex s_mutex;
bool s_tracing = false;
std::vector<FileCall> s_calls;

std::string PathOf(int fd) {
  char path[PATH_MAX];
  ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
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

extern "C" {

ssize_t __real_pwrite64(int fd, const void* data, size_t length, off_t at);
int __real_fdatasync(int fd);
int __real_rename(const char* from, const char* to);
int __real_stat64(const char* path, struct stat64* status);

ssize_t __wrap_pwrite64(int fd, const void* data, size_t length, off_t at) {
  ssize_t written = __real_pwrite64(fd, data, length, at);
  if (Tracing()) Record("pwrite", PathOf(fd));
  return written;
}

int __wrap_fdatasync(int fd) {
  int result = __real_fdatasync(fd);
  if (Tracing()) Record("fdatasync", PathOf(fd));
  return result;
}

int __wrap_rename(const char* from, const char* to) {
  Record("rename", to);
  return __real_rename(from, to);
}

int __wrap_stat64(const char* path, struct stat64* status) {
  Record("stat", path);
  return __real_stat64(path, status);
}
}
