// The payload files of one download, kept open between blocks: the engine
// moves 16 KiB at a time, and opening a file for each block costs more than
// the copy.
//
// Each file is also watched for what other programs do to it: while the
// back end holds a file open, its path must name that file; and the file's
// size and time must be as the back end last saw them, unless the back end
// wrote into it since (then it may only have grown). A change is found out
// when the file is opened, when a piece of it is hashed, when the engine
// has the back end let go of the files, and when the kernel tells of a
// change meanwhile (disk_watch.h). From then on the file's reads and writes fail with the
// reason, and it is noted as changed (disk_changes.h), until the engine
// checks the files again.
//
// A closed file is known by its size and time only, as the resume file
// knows it between runs: some file systems (FAT, exFAT) number a file anew
// when it is looked up again.
#pragma once

#include <libtorrent/error_code.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/units.hpp>

#include "system_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DiskFiles {
 public:
  // `layout` is copied (files may be renamed); `original` must outlive this.
  DiskFiles(const libtorrent::file_storage& layout, const libtorrent::file_storage& original,
            std::string savePath, int openLimit);

  // Bytes read from the piece's range into `buffer`: fewer at the end of a
  // file shorter than the layout, -1 with `error` set. Pad files read as zeros.
  int Read(libtorrent::piece_index_t piece, int offset, char* buffer, int length,
           libtorrent::storage_error& error);
  // Writes the whole range (creating files and folders), or returns false
  // with `error` set. Pad files are not written.
  bool Write(libtorrent::piece_index_t piece, int offset, const char* buffer, int length,
             libtorrent::storage_error& error);
  // Whether the piece's bytes are in the files at their paths: each path
  // still names the open file, which is no shorter than it was (nor than the
  // piece, unless the piece was `readBack` from it to be hashed), and which,
  // when nothing was written into it since it was last looked at, has the
  // size and time it had. False with `error` set otherwise.
  bool CheckPiece(libtorrent::piece_index_t piece, bool readBack,
                  libtorrent::storage_error& error);
  // Once the engine has checked the files: each file as it is now counts as
  // the back end's own, and none as changed.
  void TakeFilesAsTheyAre();
  // Looks at every file the back end has seen, as CheckPiece does, without
  // a piece to read: a file that another program cuts short or changes is
  // found out even while nothing reads it (a download that seeds alone).
  void LookAtFiles();
  // The paths of the files LookAtFiles looks at: each the back end has seen
  // and not found changed.
  std::vector<std::string> LookedAtPaths();
  // Called, under the files' lock, when the back end first sees a file: it
  // is looked at from then on.
  void SetSeenListener(std::function<void()> listener);
  // Closes every open file (once no read or write runs).
  void CloseAll();
  // Closes every open file and answers a job for each file the back end has
  // seen, to run on a disk thread: it syncs the data written into the file
  // since the last time, then looks at the file as CheckPiece does.
  std::vector<std::function<void()>> CloseAndSettle();

  const libtorrent::file_storage& Layout() const { return layout_; }
  const libtorrent::file_storage& Original() const { return original_; }

 private:
  struct OpenFile;
  // What the back end last saw of a file at its path.
  struct Mark {
    bool seen = false;  // a file was there
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool written = false;       // written into since: it may have grown and its time moved
    bool writtenSinceCheck = false;  // and since the engine last checked it (disk_changes.h)
    libtorrent::error_code change;  // why the file is no longer the back end's
    // Counts the times the file was taken as it is (checked by the engine,
    // or settled): a look begun before saw an older file and proves nothing.
    std::uint64_t base = 0;
  };

  std::shared_ptr<OpenFile> Open(libtorrent::file_index_t file, bool write,
                                 libtorrent::storage_error& error);
  // Looks at the file at its path and, when `open` is given, at the open
  // file: see CheckPiece; `needed` is the size the file must have at least.
  // `settle`: what was written counts as the back end's from now on.
  bool Look(libtorrent::file_index_t file, const SystemFile* open, std::int64_t needed,
            bool settle, libtorrent::storage_error& error);
  void Settle(libtorrent::file_index_t file, const std::shared_ptr<OpenFile>& open);
  // Under `mutex_`: the file is no longer the back end's.
  void NoteChange(libtorrent::file_index_t file, const libtorrent::error_code& why,
                  libtorrent::operation_t operation, libtorrent::storage_error& error);
  Mark& MarkOf(libtorrent::file_index_t file);
  static bool ChangedSince(const Mark& mark, std::int64_t floor, const FileLook& now);
  // Under `mutex_`.
  void See(Mark& mark, const FileLook& now);

  const libtorrent::file_storage layout_;
  const libtorrent::file_storage& original_;
  const std::string savePath_;
  const int openLimit_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<OpenFile>> open_;  // by file index
  std::vector<Mark> marks_;                      // by file index
  std::uint64_t uses_ = 0;
  int openCount_ = 0;
  std::function<void()> seenListener_;
};
