#include "certificate_probe.h"
#include "download_integrity.h"
#include "download_watch.h"
#include "web_seed_policy.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <iterator>
#include <map>
#include <utility>

namespace {

// The engine stopped the download on an error: where it happened, when a file.
std::string ErrorPlace(const libtorrent::torrent_status& status) {
  std::shared_ptr<const libtorrent::torrent_info> info = status.torrent_file.lock();
  if (!info || status.error_file < libtorrent::file_index_t{0} ||
      status.error_file >= info->files().end_file()) {
    return {};
  }
  return info->files().file_path(status.error_file, status.save_path);
}

// The package's web seeds, as the engine names them.
std::vector<std::string> PackageWebSeeds(const libtorrent::torrent_status& status) {
  std::vector<std::string> seeds;
  if (std::shared_ptr<const libtorrent::torrent_info> info = status.torrent_file.lock()) {
    for (const libtorrent::web_seed_entry& seed : info->web_seeds()) {
      if (seed.type == libtorrent::web_seed_entry::url_seed) seeds.push_back(seed.url);
    }
  }
  return seeds;
}

// The package's web seed that a request to `url` went to: the seed itself,
// or a file under a seed that names a folder.
std::optional<std::string> SeedOfUrl(const std::vector<std::string>& seeds, const std::string& url) {
  for (const std::string& seed : seeds) {
    if (url == seed || (seed.ends_with('/') && url.starts_with(seed))) return seed;
  }
  return std::nullopt;
}

// Host and port of an http or https address; port 0 when it has none.
std::pair<std::string, int> HostAndPort(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  std::string authority = url.substr(scheme + 3, url.find('/', scheme + 3) - scheme - 3);
  authority.erase(0, authority.rfind('@') + 1);
  const std::size_t hostEnd = authority.starts_with('[') ? authority.find(']') + 1 : authority.find(':');
  const std::string host = authority.substr(0, hostEnd);
  int port = url.starts_with("https") ? 443 : 80;
  if (hostEnd < authority.size() && authority[hostEnd] == ':') {
    port = std::atoi(authority.c_str() + hostEnd + 1);
  }
  return {host.starts_with('[') ? host.substr(1, host.size() - 2) : host, port};
}

// The package's web seed that a connection to `at` went to. The engine names
// no address in the end of a connection; a seed named by its address matches
// address and port, one named by its host name matches the port.
std::optional<std::string> SeedAt(const std::vector<std::string>& seeds,
                                  const libtorrent::tcp::endpoint& at) {
  for (const std::string& seed : seeds) {
    const auto [host, port] = HostAndPort(seed);
    if (port != at.port()) continue;
    libtorrent::error_code notAnAddress;
    const libtorrent::address address = libtorrent::make_address(host, notAnAddress);
    if (notAnAddress || address == at.address()) return seed;
  }
  return std::nullopt;
}

struct SeenFailure {
  std::string where;
  SourceFailure failure;
};

// A failure the engine names with the request's address.
std::optional<SourceFailure> UrlSeedFailure(const libtorrent::url_seed_alert& alert) {
  const libtorrent::error_code& error = alert.error;
  // An error status comes as the server's status line.
  if (!error) return SourceFailure{HttpStatusWords(std::atoi(alert.error_message()), alert.error_message()), false};
  if (std::optional<SourceFailure> failure = DescribeSourceFailure(libtorrent::operation_t::unknown, error)) {
    return failure;
  }
  return SourceFailure{error.message(), false};
}

// A connection to a web seed ended on `error` during `op`: a failure of the
// seed, unless the engine or the program ended it.
void NoteConnectionEnd(const libtorrent::peer_alert& ended, libtorrent::operation_t op,
                       const libtorrent::error_code& error, const libtorrent::torrent_handle& torrent,
                       const std::vector<std::string>& seeds, std::map<std::string, SeenFailure>& failures) {
  if (ended.handle != torrent || error == libtorrent::errors::peer_banned) return;
  std::optional<std::string> seed = SeedAt(seeds, ended.endpoint);
  std::optional<SourceFailure> failure = DescribeSourceFailure(op, error);
  if (seed && failure) failures.try_emplace(*seed, SeenFailure{*seed, *failure});
}

// Looks closer at the certificates of seeds that were refused for them,
// one look at a time for each, and passes on what the looks found.
void ProbeCertificates(DownloadWatch& watch, const std::map<std::string, SeenFailure>& failures,
                       std::map<std::string, std::future<std::optional<std::string>>>& probes) {
  for (auto probe = probes.begin(); probe != probes.end();) {
    if (probe->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++probe;
      continue;
    }
    NoteCertificateProbe(watch, probe->first, false, probe->second.get());
    probe = probes.erase(probe);
  }
  for (const auto& [seed, seen] : failures) {
    auto source = watch.failing.find(seed);
    if (!seen.failure.untrusted || source == watch.failing.end() || source->second.certificateFault ||
        probes.count(seed)) {
      continue;
    }
    const auto [host, port] = HostAndPort(seed);
    probes.emplace(seed, ProbeCertificate(host, port));
    NoteCertificateProbe(watch, seed, true, std::nullopt);
  }
}

// What the alerts say of the download: a file error or web seeds that keep
// sending bad data stop it; the failures of web seeds that cannot serve are
// gathered into `failures`, the first of each seed.
std::optional<std::string> ReadAlerts(DownloadWatch& watch, const std::vector<libtorrent::alert*>& alerts,
                                      const libtorrent::torrent_handle& torrent, int piecesHave,
                                      const std::vector<std::string>& seeds,
                                      std::map<std::string, SeenFailure>& failures) {
  for (libtorrent::alert* alert : alerts) {
    if (auto* file = libtorrent::alert_cast<libtorrent::file_error_alert>(alert)) {
      if (file->handle == torrent) return StoppedText(file->error.message(), file->filename());
    }
    // A tracker whose certificate does not verify is not trusted, nor is a
    // package that names it: the download stops.
    if (auto* tracker = libtorrent::alert_cast<libtorrent::tracker_error_alert>(alert)) {
      std::optional<std::string> failure = SecureConnectionFailure(tracker->error);
      if (tracker->handle == torrent && failure) return StoppedText(*failure, tracker->tracker_url());
      continue;
    }
    if (auto* ended = libtorrent::alert_cast<libtorrent::peer_disconnected_alert>(alert)) {
      NoteConnectionEnd(*ended, ended->op, ended->error, torrent, seeds, failures);
      continue;
    }
    // An answer the engine cannot take (another range than asked for, not
    // HTTP) ends the connection as the source's error, told apart.
    if (auto* ended = libtorrent::alert_cast<libtorrent::peer_error_alert>(alert)) {
      NoteConnectionEnd(*ended, ended->op, ended->error, torrent, seeds, failures);
      continue;
    }
    auto* seedAlert = libtorrent::alert_cast<libtorrent::url_seed_alert>(alert);
    if (!seedAlert || seedAlert->handle != torrent) continue;
    // The engine bans, and drops, a web seed whose data failed the hash check.
    if (seedAlert->error == libtorrent::errors::peer_banned) {
      if (CountBadData(watch, seedAlert->server_url(), piecesHave, WatchClock::now())) {
        return StoppedText("the web seed sent data that failed the hash check", seedAlert->server_url());
      }
      continue;
    }
    if (std::optional<std::string> seed = SeedOfUrl(seeds, seedAlert->server_url())) {
      failures.try_emplace(*seed, SeenFailure{seedAlert->server_url(), *UrlSeedFailure(*seedAlert)});
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WatchDownload(libtorrent::session& session,
                                         const std::vector<libtorrent::alert*>& alerts,
                                         const libtorrent::torrent_handle& torrent,
                                         const libtorrent::torrent_status& status) {
  static DownloadWatch s_watch;
  static std::map<std::string, std::future<std::optional<std::string>>> s_probes;
  static libtorrent::torrent_handle s_torrent;
  if (s_torrent != torrent) {
    s_watch = {};
    s_probes.clear();
    s_torrent = torrent;
  }
  if (s_watch.stopped) return std::nullopt;

  const std::vector<std::string> seeds = PackageWebSeeds(status);
  std::map<std::string, SeenFailure> failures;
  std::optional<std::string> stopped = ReadAlerts(s_watch, alerts, torrent, status.num_pieces, seeds, failures);
  if (!stopped && status.errc) stopped = StoppedText(status.errc.message(), ErrorPlace(status));
  if (!stopped) stopped = ChangedFileText(torrent);  // found while the engine reads nothing
  if (stopped) {
    // The download stays stopped, as the engine the program was made for
    // stopped it on a file error; the next run tries again.
    torrent.pause();
    s_watch.stopped = true;
    return stopped;
  }
  const WatchClock::time_point now = WatchClock::now();
  NoteReceived(s_watch, status.total_payload_download);
  for (const auto& [seed, seen] : failures) {
    if (CountSourceFailure(s_watch, seed, seen.where, seen.failure, now)) torrent.remove_url_seed(seed);
  }
  ProbeCertificates(s_watch, failures, s_probes);
  // Seeds due again wait while the web seeds are held back for peers.
  const bool held = SpareWebSeedServer(session, torrent, status, seeds, s_watch.retries);
  if (!held) {
    for (const std::string& url : TakeDueWebSeeds(s_watch, now)) torrent.add_url_seed(url);
  }
  const bool waiting = !(status.flags & libtorrent::torrent_flags::paused) &&
                       (status.state == libtorrent::torrent_status::downloading ||
                        status.state == libtorrent::torrent_status::downloading_metadata);
  if (!waiting) return std::nullopt;
  if (std::optional<std::string> failing = FailingSourcesText(s_watch, seeds, now)) return failing;
  std::vector<std::string> inUse;
  std::copy_if(seeds.begin(), seeds.end(), std::back_inserter(inUse),
               [](const std::string& seed) { return !s_watch.retries.count(seed); });
  return SlowSourcesText(s_watch.slow, status.total_payload_download, !held, inUse, now);
}
