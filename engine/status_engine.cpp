#include "status.h"

#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

StatusFields ReadStatusFields(const libtorrent::torrent_handle& torrent) {
  libtorrent::torrent_status status = torrent.status();
  std::shared_ptr<const libtorrent::torrent_info> info = torrent.torrent_file();
  StatusFields fields;
  fields.state = status.state;
  // The engine stops a download on an error (a file it cannot write) and
  // keeps it stopped: the program that first used it showed that as paused.
  fields.paused = bool(status.flags & libtorrent::torrent_flags::paused) || bool(status.errc);
  fields.awaitingTracker = info && !info->trackers().empty() && status.current_tracker.empty();
  fields.progress = status.progress;
  fields.totalDone = status.total_done;
  fields.totalSize = info ? info->total_size() : 0;
  fields.downloadRate = status.download_rate;
  fields.uploadRate = status.upload_rate;
  return fields;
}

std::string FormatStatusLine(const libtorrent::torrent_handle& torrent) {
  return FormatStatusText(ReadStatusFields(torrent));
}

int GetProgressPercent(const libtorrent::torrent_handle& torrent) {
  return ProgressPercent(ReadStatusFields(torrent));
}
