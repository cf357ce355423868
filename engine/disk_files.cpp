#include "disk_files.h"

#include "disk_changes.h"

#include <libtorrent/error.hpp>

#include <algorithm>
#include <cstring>
#include <optional>

namespace lt = libtorrent;

struct DiskFiles::OpenFile {
  SystemFile file;
  std::uint64_t lastUse = 0;
  // Writes into one file go one at a time: the kernel locks the file for
  // each, and a thread that finds it locked spins on its core until it is
  // free (a twentieth of a download's CPU with two disk threads), where one
  // waiting here sleeps.
  std::mutex writing;
};

namespace {

void SetError(lt::storage_error& error, const lt::error_code& code, lt::file_index_t file,
              lt::operation_t op) {
  error.ec = code;
  error.file(file);
  error.operation = op;
}

bool IsMissing(const lt::error_code& code) {
  return code == boost::system::errc::no_such_file_or_directory;
}

// No file at the path: it, or a folder on its path, is gone.
bool IsGone(const lt::error_code& code) {
  return IsMissing(code) || code == boost::system::errc::not_a_directory;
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
bool DiskFiles::ChangedSince(const Mark& mark, std::int64_t floor, const FileLook& now) {
  if (!mark.seen) return false;
  if (mark.written) return now.size < floor;
  return now.size != mark.size || now.modified != mark.modified;
}

void DiskFiles::See(Mark& mark, const FileLook& now) {
  if (!mark.seen && seenListener_) seenListener_();
  mark.seen = true;
  mark.size = now.size;
  mark.modified = now.modified;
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
  if (slot && (slot->file.Writable() || !write)) {
    slot->lastUse = ++uses_;
    mark.written |= write;
    return slot;
  }
  std::string path = layout_.file_path(file, savePath_);
  auto opened = std::make_shared<OpenFile>();
  lt::error_code code;
  bool isOpen = opened->file.Open(path, write, code);
  if (!isOpen && write && IsMissing(code) && !mark.seen) {
    lt::error_code made;
    MakeFoldersAbove(path, made);
    if (made) {
      SetError(error, made, file, lt::operation_t::mkdir);
      return nullptr;
    }
    code.clear();
    isOpen = opened->file.Open(path, write, code);
  }
  if (!isOpen && IsMissing(code) && mark.seen) {
    NoteChange(file, FileChangeError(FileChange::kGone), lt::operation_t::file_open, error);
    return nullptr;
  }
  if (!isOpen) {
    SetError(error, code, file, lt::operation_t::file_open);
    return nullptr;
  }
  FileLook now;
  if (!opened->file.Look(now, code)) {
    SetError(error, code, file, lt::operation_t::file_stat);
  } else if (ChangedSince(mark, mark.size, now)) {
    NoteChange(file, FileChangeError(FileChange::kChanged), lt::operation_t::file_open, error);
  }
  if (error) return nullptr;
  See(mark, now);
  mark.written |= write;
  if (!slot) ++openCount_;
  slot = std::move(opened);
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
      lt::error_code code;
      std::int64_t n = file->file.ReadAt(buffer + done + got, static_cast<std::size_t>(size - got),
                                         slice.offset + got, code);
      if (n < 0) {
        SetError(error, code, slice.file_index, lt::operation_t::file_read);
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
        lt::error_code code;
        std::int64_t n = file->file.WriteAt(buffer + done + put, static_cast<std::size_t>(size - put),
                                            slice.offset + put, code);
        if (n < 0) {
          SetError(error, code, slice.file_index, lt::operation_t::file_write);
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
    if (!file || !Look(slice.file_index, &file->file, needed, false, error)) return false;
  }
  return true;
}

bool DiskFiles::Look(lt::file_index_t file, const SystemFile* open, std::int64_t needed,
                     bool settle, lt::storage_error& error) {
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
  FileLook atPath, opened;
  lt::error_code code;
  bool there = LookAtPath(path, atPath, code);
  if (!there && !IsGone(code)) {
    SetError(error, code, file, lt::operation_t::file_stat);
    return false;
  }
  code.clear();
  if (open && !open->Look(opened, code)) {
    SetError(error, code, file, lt::operation_t::file_stat);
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
  if (!there && !mark.seen && !open) return true;  // never there: nothing to lose
  std::optional<FileChange> change;
  if (!there || (open && (!opened.named || !SameFile(opened, atPath)))) {
    change = FileChange::kGone;
  } else if (atPath.size < needed || ChangedSince(mark, floor, atPath)) {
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
    mark.size = std::max<std::int64_t>(mark.size, atPath.size);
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
    FileLook now;
    lt::error_code missing;
    if (LookAtPath(path, now, missing)) See(mark, now);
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
    Look(file, open ? &open->file : nullptr, 0, false, error);  // a change found is noted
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
  SystemFile reopened;
  SystemFile* synced = open ? &open->file : nullptr;
  lt::error_code why;
  if (written && !synced && reopened.OpenToSync(layout_.file_path(file, savePath_), why)) {
    synced = &reopened;
  }
  lt::storage_error error;
  if (written && (!synced || !synced->Sync(why))) {
    // Written data that may not be on the disk is not the back end's either,
    // whether its sync failed or the file could not be opened to be synced.
    std::lock_guard<std::mutex> lock(mutex_);
    if (synced) {
      NoteChange(file, why, lt::operation_t::file_write, error);
    } else {
      NoteChange(file, IsGone(why) ? FileChangeError(FileChange::kGone) : why,
                 lt::operation_t::file_open, error);
    }
  } else {
    // What it finds is noted; the engine hears of it at the next read or write.
    Look(file, synced, 0, true, error);
  }
}
