#include "download_watch.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

namespace {

WebSeedFailure ReadWebSeedFailure(const libtorrent::url_seed_alert& alert) {
  WebSeedFailure failure{alert.server_url(), alert.error_message(), false};
  // The engine bans, and drops, a web seed whose data failed the hash check.
  if (alert.error == libtorrent::errors::peer_banned) {
    failure.reason = "the web seed sent data that failed the hash check";
    failure.dropped = true;
  } else if (alert.error) {
    failure.reason = alert.error.message();
  }
  return failure;
}

// The engine stopped the download on an error: where it happened, when a file.
std::string ErrorPlace(const libtorrent::torrent_status& status) {
  std::shared_ptr<const libtorrent::torrent_info> info = status.torrent_file.lock();
  if (!info || status.error_file < libtorrent::file_index_t{0} ||
      status.error_file >= info->files().end_file()) {
    return {};
  }
  return info->files().file_path(status.error_file, status.save_path);
}

// What stops the download among the alerts: an error of its files (the
// engine then only uploads, or stops), or web seeds that keep failing.
std::optional<std::string> FindStop(DownloadWatch& watch,
                                    const std::vector<libtorrent::alert*>& alerts,
                                    const libtorrent::torrent_handle& torrent, int piecesHave) {
  for (libtorrent::alert* alert : alerts) {
    if (auto* file = libtorrent::alert_cast<libtorrent::file_error_alert>(alert)) {
      if (file->handle == torrent) return StoppedText(file->error.message(), file->filename());
    }
    auto* seed = libtorrent::alert_cast<libtorrent::url_seed_alert>(alert);
    if (!seed || seed->handle != torrent) continue;
    WebSeedFailure failure = ReadWebSeedFailure(*seed);
    if (CountWebSeedFailure(watch, failure, piecesHave, WatchClock::now())) {
      return StoppedText(failure.reason, failure.url);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WatchDownload(const std::vector<libtorrent::alert*>& alerts,
                                         const libtorrent::torrent_handle& torrent,
                                         const libtorrent::torrent_status& status) {
  static DownloadWatch s_watch;
  static libtorrent::torrent_handle s_torrent;
  if (s_torrent != torrent) {
    s_watch = {};
    s_torrent = torrent;
  }
  if (s_watch.stopped) return std::nullopt;

  std::optional<std::string> stopped = FindStop(s_watch, alerts, torrent, status.num_pieces);
  if (!stopped && status.errc) stopped = StoppedText(status.errc.message(), ErrorPlace(status));
  if (stopped) {
    // The download stays stopped, as the engine the program was made for
    // stopped it on a file error; the next run tries again.
    torrent.pause();
    s_watch.stopped = true;
    return stopped;
  }
  for (const std::string& url : TakeDueWebSeeds(s_watch, WatchClock::now())) {
    torrent.add_url_seed(url);
  }
  return std::nullopt;
}
