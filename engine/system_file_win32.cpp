#include "held_files_win32.h"
#include "system_file.h"
#include "win32_path.h"

#include <windows.h>

#include <algorithm>

namespace {

libtorrent::error_code LastError() {
  return libtorrent::error_code(static_cast<int>(GetLastError()), libtorrent::system_category());
}

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Other programs may read, write, rename and delete a payload file while the
// back end holds it open, as they may on Linux: what they did is found out
// by looking (a share mode that kept them out would lock a seeding file).
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenHandle(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  const std::wstring wide = SystemPath(path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  RetryWhileHeld([&] {
    handle = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  return handle;
}

// Makes `folder` and the folders above it that are missing; false with the
// last error set when one cannot be made. (The standard library's calls take
// no path in the extended form.)
bool MakeFolders(const std::wstring& folder) {
  if (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
  if (GetLastError() != ERROR_PATH_NOT_FOUND) return false;
  const std::size_t above = folder.find_last_of(L"\\/");
  if (above == std::wstring::npos || above == 0 || !MakeFolders(folder.substr(0, above))) return false;
  return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::int64_t Join(DWORD high, DWORD low) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// 100 ns steps since 1601, as nanoseconds since 1970 (which fit 64 bits).
std::int64_t Nanoseconds(const FILETIME& time) {
  const std::int64_t kFrom1601To1970 = 116444736000000000;
  return (Join(time.dwHighDateTime, time.dwLowDateTime) - kFrom1601To1970) * 100;
}

// The identity, size and time come from the file itself: the C library's
// stat numbers no file (st_ino 0) and tells another device than its fstat.
bool LookAtHandle(HANDLE handle, FileLook& look, libtorrent::error_code& error) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandle(handle, &info) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
    error = LastError();
    return false;
  }
  look.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
  look.modified = Nanoseconds(info.ftLastWriteTime);
  // A file deleted while open keeps its name until every handle is closed.
  look.named = info.nNumberOfLinks != 0 && !standard.DeletePending;
  look.volume = info.dwVolumeSerialNumber;
  look.index = static_cast<std::uint64_t>(Join(info.nFileIndexHigh, info.nFileIndexLow));
  return true;
}

// An OVERLAPPED that gives the offset of one read or write: the handle is
// shared by the disk threads, and no file pointer is used.
OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return at;
}

DWORD Chunk(std::size_t length) { return static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30)); }

}  // namespace

SystemFile::~SystemFile() {
  if (IsOpen()) CloseHandle(Handle(handle_));
}

bool SystemFile::Open(const std::string& path, bool create, libtorrent::error_code& error) {
  HANDLE handle = OpenHandle(path, GENERIC_READ | GENERIC_WRITE, create ? OPEN_ALWAYS : OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL);
  writable_ = handle != INVALID_HANDLE_VALUE;
  const DWORD why = GetLastError();
  if (!writable_ && !create && (why == ERROR_ACCESS_DENIED || why == ERROR_WRITE_PROTECT)) {
    handle = OpenHandle(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    error = LastError();
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

// Flushing needs a handle that may write.
bool SystemFile::OpenToSync(const std::string& path, libtorrent::error_code& error) {
  HANDLE handle = OpenHandle(path, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (handle == INVALID_HANDLE_VALUE) {
    error = LastError();
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

std::int64_t SystemFile::ReadAt(char* buffer, std::size_t length, std::int64_t offset,
                                libtorrent::error_code& error) {
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  if (ReadFile(Handle(handle_), buffer, Chunk(length), &got, &at)) return got;
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  error = LastError();
  return -1;
}

std::int64_t SystemFile::WriteAt(const char* buffer, std::size_t length, std::int64_t offset,
                                 libtorrent::error_code& error) {
  OVERLAPPED at = At(offset);
  DWORD put = 0;
  if (!WriteFile(Handle(handle_), buffer, Chunk(length), &put, &at)) {
    error = LastError();
    return -1;
  }
  if (put == 0) {
    error = libtorrent::error_code(ERROR_DISK_FULL, libtorrent::system_category());
    return -1;
  }
  return put;
}

bool SystemFile::Sync(libtorrent::error_code& error) {
  if (FlushFileBuffers(Handle(handle_))) return true;
  error = LastError();
  return false;
}

bool SystemFile::Look(FileLook& look, libtorrent::error_code& error) const {
  return LookAtHandle(Handle(handle_), look, error);
}

// Opened for no access at all, which needs no rights to the file's data and
// lets a folder be looked at too.
bool LookAtPath(const std::string& path, FileLook& look, libtorrent::error_code& error) {
  HANDLE handle = OpenHandle(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) {
    // A file deleted while another program holds it open refuses every
    // open until it is gone: it has no name to be found by any more.
    const DWORD why = GetLastError();
    error = libtorrent::error_code(why == ERROR_ACCESS_DENIED ? ERROR_FILE_NOT_FOUND : why,
                                   libtorrent::system_category());
    return false;
  }
  bool looked = LookAtHandle(handle, look, error);
  CloseHandle(handle);
  return looked;
}

void MakeFoldersAbove(const std::string& path, libtorrent::error_code& error) {
  const std::wstring wide = SystemPath(path);
  const std::size_t above = wide.find_last_of(L"\\/");
  if (above == std::wstring::npos || MakeFolders(wide.substr(0, above))) return;
  error = LastError();
}

// A file is sparse only when a program asks for it: the size on the disk is
// then less than its length.
std::optional<std::uint64_t> AllocatedBytes(const std::string& path) {
  const std::wstring wide = SystemPath(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::nullopt;
  }
  DWORD high = 0;
  DWORD low = GetCompressedFileSizeW(wide.c_str(), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return std::nullopt;
  return static_cast<std::uint64_t>(Join(high, low));
}
