// The payload files of one download, kept open between blocks: the engine
// moves 16 KiB at a time, and opening a file for each block costs more than
// the copy.
#pragma once

#include <libtorrent/error_code.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/units.hpp>

#include <cstdint>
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
  // Closes every open file (once no read or write runs).
  void CloseAll();

  const libtorrent::file_storage& Layout() const { return layout_; }
  const libtorrent::file_storage& Original() const { return original_; }

 private:
  struct OpenFile;
  std::shared_ptr<OpenFile> Open(libtorrent::file_index_t file, bool write,
                                 libtorrent::storage_error& error);

  const libtorrent::file_storage layout_;
  const libtorrent::file_storage& original_;
  const std::string savePath_;
  const int openLimit_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<OpenFile>> open_;  // by file index
  std::uint64_t uses_ = 0;
  int openCount_ = 0;
};
