#include "download_watch.h"

#include <boost/asio/ssl/error.hpp>
#include <openssl/ssl.h>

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

// Why the engine could not make a TLS connection to a web seed or tracker,
// when that is what failed. It verifies certificates against the machine's
// store and refuses the server when that fails; retrying cannot help.
std::optional<std::string> SecureConnectionFailure(const libtorrent::error_code& error) {
  if (error.category() != boost::asio::error::get_ssl_category()) return std::nullopt;
  if (ERR_GET_REASON(static_cast<unsigned long>(error.value())) == SSL_R_CERTIFICATE_VERIFY_FAILED) {
    return "the server's certificate could not be verified, so it is not trusted: " + error.message();
  }
  return "no secure connection could be made: " + error.message();
}

// A web seed's connection that failed before its first request: its TLS
// handshake. The engine names the address it reached, not the URL.
std::optional<std::string> WebSeedConnectionStop(const libtorrent::peer_disconnected_alert& alert,
                                                 const libtorrent::torrent_handle& torrent) {
  if (alert.op != libtorrent::operation_t::connect) return std::nullopt;
  std::optional<std::string> failure = SecureConnectionFailure(alert.error);
  if (!failure) return std::nullopt;
  std::vector<std::string> seeds;
  for (const std::string& url : torrent.url_seeds()) seeds.push_back(url);
  std::string where = HttpsUrlOnPort(seeds, alert.endpoint.port());
  if (where.empty()) where = alert.endpoint.address().to_string() + ":" + std::to_string(alert.endpoint.port());
  return StoppedText(*failure, where);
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
// engine then only uploads, or stops), a web seed or tracker that cannot be
// reached securely, or web seeds that keep failing.
std::optional<std::string> FindStop(DownloadWatch& watch,
                                    const std::vector<libtorrent::alert*>& alerts,
                                    const libtorrent::torrent_handle& torrent, int piecesHave) {
  for (libtorrent::alert* alert : alerts) {
    if (auto* file = libtorrent::alert_cast<libtorrent::file_error_alert>(alert)) {
      if (file->handle == torrent) return StoppedText(file->error.message(), file->filename());
    }
    if (auto* peer = libtorrent::alert_cast<libtorrent::peer_disconnected_alert>(alert)) {
      if (peer->handle != torrent) continue;
      if (std::optional<std::string> stop = WebSeedConnectionStop(*peer, torrent)) return stop;
    }
    if (auto* tracker = libtorrent::alert_cast<libtorrent::tracker_error_alert>(alert)) {
      std::optional<std::string> failure = SecureConnectionFailure(tracker->error);
      if (tracker->handle == torrent && failure) return StoppedText(*failure, tracker->tracker_url());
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
