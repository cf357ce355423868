#include "download.h"
#include "system_file.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/torrent_info.hpp>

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
    if (files.pad_file_at(index)) continue;
    // Allocated bytes, not the size: a file being downloaded may be sparse.
    if (std::optional<std::uint64_t> allocated = AllocatedBytes(files.file_path(index, folder))) {
      present += std::min(*allocated, static_cast<std::uint64_t>(files.file_size(index)));
    }
  }
  return present;
}
