#include "disk_files.h"

#include <libtorrent/error.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace lt = libtorrent;

struct DiskFiles::OpenFile {
  int fd = -1;
  bool writable = false;
  std::uint64_t lastUse = 0;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

namespace {

void SetError(lt::storage_error& error, int code, lt::file_index_t file, lt::operation_t op) {
  error.ec.assign(code, lt::generic_category());
  error.file(file);
  error.operation = op;
}

// Opens read-write when allowed, so that a later write needs no second open;
// a payload on read-only media can still be read and checked.
int OpenPath(const std::string& path, bool write, int& error) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (write ? O_CREAT : 0), 0666);
  if (fd < 0 && !write && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  error = fd < 0 ? errno : 0;
  return fd;
}

}  // namespace

DiskFiles::DiskFiles(const lt::file_storage& layout, const lt::file_storage& original,
                     std::string savePath, int openLimit)
    : layout_(layout),
      original_(original),
      savePath_(std::move(savePath)),
      openLimit_(std::max(1, openLimit)),
      open_(static_cast<std::size_t>(layout.num_files())) {}

std::shared_ptr<DiskFiles::OpenFile> DiskFiles::Open(lt::file_index_t file, bool write,
                                                     lt::storage_error& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::shared_ptr<OpenFile>& slot = open_[static_cast<std::size_t>(static_cast<int>(file))];
  if (slot && (slot->writable || !write)) {
    slot->lastUse = ++uses_;
    return slot;
  }
  std::string path = layout_.file_path(file, savePath_);
  int code = 0;
  int fd = OpenPath(path, write, code);
  if (fd < 0 && write && code == ENOENT) {
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
    if (made) {
      SetError(error, made.value(), file, lt::operation_t::mkdir);
      return nullptr;
    }
    fd = OpenPath(path, write, code);
  }
  if (fd < 0) {
    SetError(error, code, file, lt::operation_t::file_open);
    return nullptr;
  }
  if (!slot) ++openCount_;
  slot = std::make_shared<OpenFile>();
  slot->fd = fd;
  slot->writable = (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
  slot->lastUse = ++uses_;
  // A file still in use by another thread closes when that thread lets go.
  while (openCount_ > openLimit_) {
    auto oldest = std::min_element(open_.begin(), open_.end(), [](const auto& a, const auto& b) {
      return (a ? a->lastUse : UINT64_MAX) < (b ? b->lastUse : UINT64_MAX);
    });
    oldest->reset();
    --openCount_;
  }
  return slot;
}

int DiskFiles::Read(lt::piece_index_t piece, int offset, char* buffer, int length,
                    lt::storage_error& error) {
  int done = 0;
  for (const lt::file_slice& slice : layout_.map_block(piece, offset, length)) {
    int size = static_cast<int>(slice.size);
    if (layout_.pad_file_at(slice.file_index)) {
      std::memset(buffer + done, 0, static_cast<std::size_t>(size));
      done += size;
      continue;
    }
    std::shared_ptr<OpenFile> file = Open(slice.file_index, false, error);
    if (!file) return -1;
    int got = 0;
    while (got < size) {
      ssize_t n = pread(file->fd, buffer + done + got, static_cast<std::size_t>(size - got),
                        slice.offset + got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        SetError(error, errno, slice.file_index, lt::operation_t::file_read);
        return -1;
      }
      if (n == 0) break;
      got += static_cast<int>(n);
    }
    done += got;
    if (got < size) {
      // Nothing at all where data belongs is an error; a file cut short
      // yields what is there, which then fails its hash.
      if (got == 0) {
        error.ec = lt::errors::file_too_short;
        error.file(slice.file_index);
        error.operation = lt::operation_t::file_read;
        return -1;
      }
      break;
    }
  }
  return done;
}

bool DiskFiles::Write(lt::piece_index_t piece, int offset, const char* buffer, int length,
                      lt::storage_error& error) {
  int done = 0;
  for (const lt::file_slice& slice : layout_.map_block(piece, offset, length)) {
    int size = static_cast<int>(slice.size);
    if (!layout_.pad_file_at(slice.file_index)) {
      std::shared_ptr<OpenFile> file = Open(slice.file_index, true, error);
      if (!file) return false;
      for (int put = 0; put < size;) {
        ssize_t n = pwrite(file->fd, buffer + done + put, static_cast<std::size_t>(size - put),
                           slice.offset + put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          SetError(error, n < 0 ? errno : ENOSPC, slice.file_index, lt::operation_t::file_write);
          return false;
        }
        put += static_cast<int>(n);
      }
    }
    done += size;
  }
  return true;
}

void DiskFiles::CloseAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& slot : open_) slot.reset();
  openCount_ = 0;
}
