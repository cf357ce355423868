#include "download_integrity.h"
#include "download_watch.h"
#include "web_seed_policy.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <iterator>
#include <map>
#include <set>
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

// The package's web seed that a connection to `at` went to. The engine names
// no address in the end of a connection; a seed named by its address matches
// address and port, one named by its host name matches the port.
std::optional<std::string> SeedAt(const std::vector<std::string>& seeds,
                                  const libtorrent::tcp::endpoint& at) {
  for (const std::string& seed : seeds) {
    const std::optional<SeedAddress> address = SeedAddressOf(seed);
    if (!address || address->port != at.port()) continue;
    libtorrent::error_code notAnAddress;
    const libtorrent::address host = libtorrent::make_address(address->host, notAnAddress);
    if (notAnAddress || host == at.address()) return seed;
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

// A closer look at a seed under way: why, and what it asked for.
struct PendingLook {
  Look kind;
  std::string where;
  ByteRange asked;
  std::future<SeedLook> look;
};
using PendingLooks = std::map<std::string, PendingLook>;

// Starts a closer look of kind `kind` at `seed`, unless one is under way;
// true when one is. A look at its answers asks for the first KiB of the
// package's first file.
bool StartLook(PendingLooks& looks, const libtorrent::torrent_status& status, const std::string& seed, Look kind) {
  std::shared_ptr<const libtorrent::torrent_info> info = status.torrent_file.lock();
  if (looks.count(seed)) return true;
  if (!info) return false;
  const bool asks = kind == Look::kAnswer || kind == Look::kData || kind == Look::kAgain;
  const libtorrent::file_storage& files = info->files();
  const std::string url =
      asks && seed.ends_with('/') ? seed + EscapedFilePath(files.file_path(libtorrent::file_index_t{0})) : seed;
  std::optional<SeedAddress> at = SeedAddressOf(url);
  const std::int64_t size = files.file_size(libtorrent::file_index_t{0});
  if (!at || (asks && size == 0)) return false;
  const ByteRange asked{0, std::min<std::int64_t>(size, 1024) - 1};
  looks.emplace(seed, PendingLook{kind, seed, asked, LookAtSeed(*at, asks ? std::optional(asked) : std::nullopt)});
  return true;
}

// Passes on what the looks that are over found; a seed looked at again
// whose answers are right now is added again.
void FinishLooks(DownloadWatch& watch, PendingLooks& looks, const libtorrent::torrent_handle& torrent) {
  for (auto pending = looks.begin(); pending != looks.end();) {
    PendingLook& look = pending->second;
    if (look.look.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++pending;
      continue;
    }
    const std::optional<std::string> found = LookWords(look.kind, look.look.get(), look.asked);
    if (NoteLook(watch, pending->first, look.where, look.kind, found, WatchClock::now())) {
      torrent.add_url_seed(pending->first);
    }
    pending = looks.erase(pending);
  }
}

// Looks closer at the failing seeds whose failure a look can say more of,
// unless one already did.
void LookAtFailures(DownloadWatch& watch, const std::map<std::string, SeenFailure>& failures, PendingLooks& looks,
                    const libtorrent::torrent_status& status) {
  for (const auto& [seed, seen] : failures) {
    auto source = watch.failing.find(seed);
    const Look kind = seen.failure.look;
    if (kind == Look::kNone || source == watch.failing.end() || source->second.looked == kind) continue;
    if (StartLook(looks, status, seed, kind)) NoteLookBegun(watch, seed);
  }
}

// The package's web seeds whose connection is still being made.
std::set<std::string> ConnectingSeeds(const libtorrent::torrent_handle& torrent,
                                      const std::vector<std::string>& seeds) {
  std::vector<libtorrent::peer_info> peers;
  torrent.get_peer_info(peers);
  std::set<std::string> connecting;
  for (const libtorrent::peer_info& peer : peers) {
    if (peer.connection_type == libtorrent::peer_info::standard_bittorrent ||
        !(peer.flags & libtorrent::peer_info::connecting)) {
      continue;
    }
    if (std::optional<std::string> seed = SeedAt(seeds, peer.ip)) connecting.insert(*seed);
  }
  return connecting;
}

// A connection that is still being made long after it began (a TLS
// handshake the server never finishes) is the seed's failure, looked at
// closer. Looked for once a second.
void NoteStalledConnections(DownloadWatch& watch, PendingLooks& looks, const libtorrent::torrent_handle& torrent,
                            const libtorrent::torrent_status& status, const std::vector<std::string>& seeds,
                            WatchClock::time_point now) {
  static WatchClock::time_point s_lastLook;
  if (now - s_lastLook < std::chrono::seconds(1)) return;
  s_lastLook = now;
  for (const std::string& seed : StalledConnections(watch, ConnectingSeeds(torrent, seeds), now)) {
    const SourceFailure stalled{"no answer to the connection", false, Look::kConnection};
    if (CountSourceFailure(watch, seed, seed, stalled, now)) torrent.remove_url_seed(seed);
    if (StartLook(looks, status, seed, Look::kConnection)) NoteLookBegun(watch, seed);
  }
}

// Adds again the seeds whose wait is over; one whose answers were not the
// file is looked at first.
void AddDueWebSeeds(DownloadWatch& watch, PendingLooks& looks, const libtorrent::torrent_handle& torrent,
                    const libtorrent::torrent_status& status, WatchClock::time_point now) {
  for (const std::string& seed : TakeDueWebSeeds(watch, now)) {
    auto source = watch.failing.find(seed);
    if (source != watch.failing.end() && source->second.lookBeforeAdding &&
        StartLook(looks, status, seed, Look::kAgain)) {
      NoteLookBegun(watch, seed);
    } else {
      torrent.add_url_seed(seed);
    }
  }
}

// What the alerts say of the download: a file error or web seeds that keep
// sending bad data stop it; the failures of web seeds that cannot serve are
// gathered into `failures`, the first of each seed, and the seeds whose
// data failed the hash check into `badData`.
std::optional<std::string> ReadAlerts(DownloadWatch& watch, const std::vector<libtorrent::alert*>& alerts,
                                      const libtorrent::torrent_handle& torrent, int piecesHave,
                                      const std::vector<std::string>& seeds,
                                      std::map<std::string, SeenFailure>& failures, std::set<std::string>& badData) {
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
      if (std::optional<std::string> seed = SeedOfUrl(seeds, seedAlert->server_url())) badData.insert(*seed);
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
  static PendingLooks s_looks;
  static libtorrent::torrent_handle s_torrent;
  if (s_torrent != torrent) {
    s_watch = {};
    s_looks.clear();
    s_torrent = torrent;
  }
  if (s_watch.stopped) return std::nullopt;

  const std::vector<std::string> seeds = PackageWebSeeds(status);
  std::map<std::string, SeenFailure> failures;
  std::set<std::string> badData;
  std::optional<std::string> stopped =
      ReadAlerts(s_watch, alerts, torrent, status.num_pieces, seeds, failures, badData);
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
  FinishLooks(s_watch, s_looks, torrent);
  LookAtFailures(s_watch, failures, s_looks, status);
  for (const std::string& seed : badData) StartLook(s_looks, status, seed, Look::kData);
  // Seeds due again wait while the web seeds are held back for peers.
  const bool held = SpareWebSeedServer(session, torrent, status, seeds, s_watch.retries);
  if (!held) AddDueWebSeeds(s_watch, s_looks, torrent, status, now);
  const bool waiting = !(status.flags & libtorrent::torrent_flags::paused) &&
                       (status.state == libtorrent::torrent_status::downloading ||
                        status.state == libtorrent::torrent_status::downloading_metadata);
  if (!waiting) return std::nullopt;
  if (!held && !seeds.empty()) NoteStalledConnections(s_watch, s_looks, torrent, status, seeds, now);
  if (std::optional<std::string> failing = FailingSourcesText(s_watch, seeds, now)) return failing;
  std::vector<std::string> inUse;
  std::copy_if(seeds.begin(), seeds.end(), std::back_inserter(inUse),
               [](const std::string& seed) { return !s_watch.retries.count(seed); });
  return SlowSourcesText(s_watch.slow, status.total_payload_download, !held, inUse, now);
}
