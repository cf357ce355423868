#include "disk_files.h"

#include "disk_changes.h"

#include <libtorrent/error.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

namespace lt = libtorrent;

struct DiskFiles::OpenFile {
  int fd = -1;
  bool writable = false;
  std::uint64_t lastUse = 0;
  // Writes into one file go one at a time: the kernel locks the file for
  // each, and a thread that finds it locked spins on its core until it is
  // free (a twentieth of a download's CPU with two disk threads), where one
  // waiting here sleeps.
  std::mutex writing;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

namespace {

void SetError(lt::storage_error& error, const lt::error_code& code, lt::file_index_t file,
              lt::operation_t op) {
  error.ec = code;
  error.file(file);
  error.operation = op;
}

void SetError(lt::storage_error& error, int code, lt::file_index_t file, lt::operation_t op) {
  SetError(error, lt::error_code(code, lt::generic_category()), file, op);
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

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

DiskFiles::DiskFiles(const lt::file_storage& layout, const lt::file_storage& original,
                     std::string savePath, int openLimit)
    : layout_(layout),
      original_(original),
      savePath_(std::move(savePath)),
      openLimit_(std::max(1, openLimit)),
      open_(static_cast<std::size_t>(layout.num_files())),
      marks_(static_cast<std::size_t>(layout.num_files())) {}

DiskFiles::Mark& DiskFiles::MarkOf(lt::file_index_t file) {
  return marks_[static_cast<std::size_t>(static_cast<int>(file))];
}

// Whether another program changed the file since the back end last saw it.
// Written into since, it may only have grown from `floor`, its size when
// this look began: the back end never cuts a file.
bool DiskFiles::ChangedSince(const Mark& mark, std::int64_t floor, const struct stat& now) {
  if (!mark.seen) return false;
  if (mark.written) return now.st_size < floor;
  return now.st_size != mark.size || Nanoseconds(now.st_mtim) != mark.modified;
}

void DiskFiles::See(Mark& mark, const struct stat& now) {
  if (!mark.seen && seenListener_) seenListener_();
  mark.seen = true;
  mark.size = now.st_size;
  mark.modified = Nanoseconds(now.st_mtim);
}

void DiskFiles::NoteChange(lt::file_index_t file, const lt::error_code& why,
                           lt::operation_t operation, lt::storage_error& error) {
  MarkOf(file).change = why;
  NoteChangedFile(layout_.file_path(file, savePath_), why);
  SetError(error, why, file, operation);
}

std::shared_ptr<DiskFiles::OpenFile> DiskFiles::Open(lt::file_index_t file, bool write,
                                                     lt::storage_error& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  Mark& mark = MarkOf(file);
  if (mark.change) {
    SetError(error, mark.change, file, lt::operation_t::file_open);
    return nullptr;
  }
  std::shared_ptr<OpenFile>& slot = open_[static_cast<std::size_t>(static_cast<int>(file))];
  if (write && !mark.writtenSinceCheck) {
    mark.writtenSinceCheck = true;
    NoteWrittenFile(layout_.file_path(file, savePath_));
  }
  if (slot && (slot->writable || !write)) {
    slot->lastUse = ++uses_;
    mark.written |= write;
    return slot;
  }
  std::string path = layout_.file_path(file, savePath_);
  int code = 0;
  int fd = OpenPath(path, write, code);
  if (fd < 0 && write && code == ENOENT && !mark.seen) {
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
    if (made) {
      SetError(error, made.value(), file, lt::operation_t::mkdir);
      return nullptr;
    }
    fd = OpenPath(path, write, code);
  }
  if (fd < 0 && code == ENOENT && mark.seen) {
    NoteChange(file, FileChangeError(FileChange::kGone), lt::operation_t::file_open, error);
    return nullptr;
  }
  if (fd < 0) {
    SetError(error, code, file, lt::operation_t::file_open);
    return nullptr;
  }
  struct stat now {};
  if (fstat(fd, &now) != 0) {
    SetError(error, errno, file, lt::operation_t::file_stat);
  } else if (ChangedSince(mark, mark.size, now)) {
    NoteChange(file, FileChangeError(FileChange::kChanged), lt::operation_t::file_open, error);
  }
  if (error) {
    close(fd);
    return nullptr;
  }
  See(mark, now);
  mark.written |= write;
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
      std::lock_guard<std::mutex> writing(file->writing);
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

bool DiskFiles::CheckPiece(lt::piece_index_t piece, bool readBack, lt::storage_error& error) {
  for (const lt::file_slice& slice : layout_.map_block(piece, 0, layout_.piece_size(piece))) {
    if (layout_.pad_file_at(slice.file_index)) continue;
    std::shared_ptr<OpenFile> file = Open(slice.file_index, false, error);
    std::int64_t needed = readBack ? 0 : slice.offset + slice.size;
    if (!file || !Look(slice.file_index, file->fd, needed, false, error)) return false;
  }
  return true;
}

bool DiskFiles::Look(lt::file_index_t file, int fd, std::int64_t needed, bool settle,
                     lt::storage_error& error) {
  // The calls that look are made outside the lock, which every block takes;
  // other disk threads may write into the file meanwhile.
  std::int64_t floor;
  std::uint64_t base;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Mark& mark = MarkOf(file);
    if (mark.change) {
      SetError(error, mark.change, file, lt::operation_t::file_stat);
      return false;
    }
    floor = mark.size;
    base = mark.base;
  }
  const std::string path = layout_.file_path(file, savePath_);
  struct stat atPath {}, open {};
  bool there = stat(path.c_str(), &atPath) == 0;
  if (!there && errno != ENOENT && errno != ENOTDIR) {
    SetError(error, errno, file, lt::operation_t::file_stat);
    return false;
  }
  if (fd >= 0 && fstat(fd, &open) != 0) {
    SetError(error, errno, file, lt::operation_t::file_stat);
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Mark& mark = MarkOf(file);
  if (mark.change) {  // found meanwhile by another thread
    SetError(error, mark.change, file, lt::operation_t::file_stat);
    return false;
  }
  // The file was taken as it is since this look began: what it saw is older.
  if (mark.base != base) return true;
  if (!there && !mark.seen && fd < 0) return true;  // never there: nothing to lose
  std::optional<FileChange> change;
  if (!there || (fd >= 0 && (open.st_nlink == 0 || !SameFile(open, atPath)))) {
    change = FileChange::kGone;
  } else if (atPath.st_size < needed || ChangedSince(mark, floor, atPath)) {
    change = FileChange::kChanged;
  }
  if (change) {
    NoteChange(file, FileChangeError(*change), lt::operation_t::file_stat, error);
    return false;
  }
  if (settle || !mark.written) {
    See(mark, atPath);
  } else {
    // Another thread's look, begun later, may have seen it grow further.
    mark.size = std::max<std::int64_t>(mark.size, atPath.st_size);
  }
  if (settle) {
    mark.written = false;
    ++mark.base;
  }
  return true;
}

void DiskFiles::TakeFilesAsTheyAre() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (lt::file_index_t file : layout_.file_range()) {
    if (layout_.pad_file_at(file)) continue;
    const std::string path = layout_.file_path(file, savePath_);
    Mark& mark = MarkOf(file);
    const std::uint64_t base = mark.base + 1;
    mark = Mark();
    mark.base = base;
    struct stat now {};
    if (stat(path.c_str(), &now) == 0) See(mark, now);
    ForgetChangedFile(path);
    ForgetWrittenFile(path);
  }
}

void DiskFiles::LookAtFiles() {
  for (lt::file_index_t file : layout_.file_range()) {
    std::shared_ptr<OpenFile> open;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const Mark& mark = MarkOf(file);
      if (!mark.seen || mark.change) continue;
      open = open_[static_cast<std::size_t>(static_cast<int>(file))];  // kept open meanwhile
    }
    lt::storage_error error;
    Look(file, open ? open->fd : -1, 0, false, error);  // a change found is noted
  }
}

std::vector<std::string> DiskFiles::LookedAtPaths() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> paths;
  for (lt::file_index_t file : layout_.file_range()) {
    const Mark& mark = MarkOf(file);
    if (mark.seen && !mark.change) paths.push_back(layout_.file_path(file, savePath_));
  }
  return paths;
}

void DiskFiles::SetSeenListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  seenListener_ = std::move(listener);
}

void DiskFiles::CloseAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& slot : open_) slot.reset();
  openCount_ = 0;
}

std::vector<std::function<void()>> DiskFiles::CloseAndSettle() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::function<void()>> jobs;
  for (lt::file_index_t file : layout_.file_range()) {
    std::shared_ptr<OpenFile> open =
        std::move(open_[static_cast<std::size_t>(static_cast<int>(file))]);
    if (!open && !MarkOf(file).seen) continue;
    jobs.push_back([this, file, open = std::move(open)] { Settle(file, open); });
  }
  openCount_ = 0;
  return jobs;
}

void DiskFiles::Settle(lt::file_index_t file, const std::shared_ptr<OpenFile>& open) {
  bool written;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    written = MarkOf(file).written;
  }
  // A file closed since it was written into (the open files are limited) is
  // synced through the file its path names, which is then looked at too.
  int fd = open ? open->fd : -1;
  int reopened = -1;
  if (written && fd < 0) {
    fd = reopened = ::open(layout_.file_path(file, savePath_).c_str(), O_RDONLY | O_CLOEXEC);
  }
  lt::storage_error error;
  if (written && fd >= 0 && fdatasync(fd) != 0) {
    // Written data that may not be on the disk is not the back end's either.
    lt::error_code why(errno, lt::generic_category());
    std::lock_guard<std::mutex> lock(mutex_);
    NoteChange(file, why, lt::operation_t::file_write, error);
  } else {
    // What it finds is noted; the engine hears of it at the next read or write.
    Look(file, fd, 0, true, error);
  }
  if (reopened >= 0) close(reopened);
}
