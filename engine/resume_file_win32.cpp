#include "held_files_win32.h"
#include "resume_file.h"
#include "system_file.h"
#include "win32_path.h"

#include <windows.h>

#include <algorithm>

namespace {

// Closes the handle at the end of the scope.
struct OwnedHandle {
  HANDLE handle;
  ~OwnedHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

bool ReadAll(HANDLE file, std::vector<char>& bytes) {
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return false;
    if (got == 0) return true;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
}

bool WriteAll(HANDLE file, const std::vector<char>& data) {
  std::size_t written = 0;
  while (written < data.size()) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - written, 1u << 30));
    if (!WriteFile(file, data.data() + written, chunk, &put, nullptr) || put == 0) return false;
    written += put;
  }
  return true;
}

bool IsLink(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  return !GetFileInformationByHandle(file, &info) ||
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

// The C library's times are whole seconds: the file's own, in 100 ns steps.
FileStamp StampFile(const std::string& path) {
  FileLook look;
  libtorrent::error_code error;
  if (!LookAtPath(path, look, error)) return {};
  return {look.size, look.modified};
}

// Never through a link, as on Linux. Shared for deleting, so that a write
// can replace the file while it is being read.
ResumeData ReadResumeFile(const std::filesystem::path& path) {
  const std::wstring wide = LongPath(path.wstring());
  OwnedHandle file{INVALID_HANDLE_VALUE};
  RetryWhileHeld([&] {
    file.handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return file.handle != INVALID_HANDLE_VALUE;
  });
  if (file.handle == INVALID_HANDLE_VALUE || IsLink(file.handle)) return {};
  std::vector<char> bytes;
  if (!ReadAll(file.handle, bytes)) return {};
  return DecodeResumeData(bytes);
}

// The new file is made anew (never through a link), flushed, and moved over
// the old one in one step that is on the disk when it returns. It inherits
// the resume folder's permissions, which are the user's own.
bool WriteResumeFile(const std::filesystem::path& path, const std::vector<char>& data,
                     std::error_code& error) {
  const std::wstring target = LongPath(path.wstring());
  const std::wstring temporary = LongPath(ResumeTemporaryPath(path).wstring());
  DeleteFileW(temporary.c_str());  // left by a write cut short
  bool written;
  DWORD why = 0;
  {
    OwnedHandle file{CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr)};
    written = file.handle != INVALID_HANDLE_VALUE && WriteAll(file.handle, data) &&
              FlushFileBuffers(file.handle);
    if (!written) why = GetLastError();  // before the handle is closed
  }
  // A program that looks at the old file holds it for a moment.
  if (written && !RetryWhileHeld(
                     [&] {
                       return MoveFileExW(temporary.c_str(), target.c_str(),
                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
                     },
                     true)) {
    written = false;
    why = GetLastError();
  }
  if (!written) {
    // A write that took nothing sets no error: the disk is full.
    error = std::error_code(static_cast<int>(why ? why : ERROR_DISK_FULL), std::system_category());
    DeleteFileW(temporary.c_str());
  }
  return written;
}
