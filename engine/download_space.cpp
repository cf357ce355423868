#include "download.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/torrent_info.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <vector>

std::uint64_t DownloadBytesInFolder(const libtorrent::entry& metadata, const std::string& folder) {
  std::vector<char> bytes;
  libtorrent::bencode(std::back_inserter(bytes), metadata);
  libtorrent::error_code error;
  libtorrent::torrent_info info(bytes, error, libtorrent::from_span);
  if (error) return 0;  // the engine refuses the package; adding it will fail
  const libtorrent::file_storage& files = info.files();
  std::uint64_t present = 0;
  for (libtorrent::file_index_t index : files.file_range()) {
    struct stat file;
    if (files.pad_file_at(index) || ::stat(files.file_path(index, folder).c_str(), &file) != 0 ||
        !S_ISREG(file.st_mode)) {
      continue;
    }
    // Allocated blocks, not the size: a file being downloaded is sparse.
    std::uint64_t allocated = static_cast<std::uint64_t>(file.st_blocks) * 512;
    present += std::min(allocated, static_cast<std::uint64_t>(files.file_size(index)));
  }
  return present;
}
