// Temporary directory and the plain files the program writes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "kernel/kernel_objects.h"
#include "kernel/last_error.h"

namespace platform {
namespace {

class File : public KernelObject {
 public:
  explicit File(int fd) : fd_(fd) {}
  ~File() override { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace
}  // namespace platform

DWORD WINAPI GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  std::error_code error;
  std::string path = std::filesystem::temp_directory_path(error).string();
  if (error) {
    SetLastError(platform::Win32ErrorFromErrno(error.value()));
    return 0;
  }
  if (path.empty() || path.back() != '/') path += '/';
  if (buffer == nullptr || path.size() + 1 > bufferLength) return path.size() + 1;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return path.size();
}

// Only new files opened for writing are asked for. Sharing modes do not exist
// here, and the temporary attribute is a hint without effect. A new file is
// its creator's alone, as one made under a user's profile: without security
// attributes nothing grants others access. CREATE_NEW fails on any existing
// name, a symbolic link included (dangling or not): no link is followed.
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                          DWORD creationDisposition, DWORD, HANDLE) {
  if (fileName == nullptr || desiredAccess != GENERIC_WRITE || creationDisposition != CREATE_NEW) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  int fd = open(fileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return platform::FailWithErrno(INVALID_HANDLE_VALUE);
  SetLastError(ERROR_SUCCESS);
  return platform::AddKernelObject(std::make_unique<platform::File>(fd));
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD numberOfBytesToWrite,
                      LPDWORD numberOfBytesWritten, LPOVERLAPPED overlapped) {
  if (numberOfBytesWritten) *numberOfBytesWritten = 0;
  auto* target = platform::FindKernelObjectOf<platform::File>(file);
  if (target == nullptr || overlapped != nullptr) {
    SetLastError(target ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const char* bytes = static_cast<const char*>(buffer);
  DWORD written = 0;
  while (written < numberOfBytesToWrite) {
    ssize_t count = write(target->fd(), bytes + written, numberOfBytesToWrite - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return platform::FailWithErrno(FALSE);
    written += count;
    if (numberOfBytesWritten) *numberOfBytesWritten = written;
  }
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return unlink(fileName) == 0 ? TRUE : platform::FailWithErrno(FALSE);
}
