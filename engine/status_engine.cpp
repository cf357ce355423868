#include "status.h"

#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

// One call into the engine, which answers from its own thread: the
// metadata comes with the status instead of costing a second call.
libtorrent::torrent_status ReadStatus(const libtorrent::torrent_handle& torrent) {
  return torrent.status(libtorrent::torrent_handle::query_torrent_file);
}

StatusFields StatusFieldsOf(const libtorrent::torrent_status& status) {
  std::shared_ptr<const libtorrent::torrent_info> info = status.torrent_file.lock();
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
  fields.downloaded = status.total_download;
  fields.uploaded = status.total_upload;
  fields.connections = status.num_connections;
  fields.connectCandidates = status.connect_candidates;
  return fields;
}

StatusFields ReadStatusFields(const libtorrent::torrent_handle& torrent) {
  return StatusFieldsOf(ReadStatus(torrent));
}

std::string FormatStatusLine(const libtorrent::torrent_handle& torrent) {
  return FormatStatusText(ReadStatusFields(torrent));
}

int GetProgressPercent(const libtorrent::torrent_handle& torrent) {
  return ProgressPercent(ReadStatusFields(torrent));
}
