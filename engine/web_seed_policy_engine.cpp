#include "web_seed_policy.h"

#include <libtorrent/peer_info.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <cstdint>

namespace {

// Payload received so far, in all and from each peer connection.
struct Received {
  WatchClock::time_point at;
  std::int64_t total = 0;
  std::map<libtorrent::tcp::endpoint, std::int64_t> byPeer;
};

// The rates of the measure that ended, once a period. A web seed's
// connection may end after each answer and take its count with it, a
// peer's lasts: the web seeds are given what the peers did not bring.
std::optional<SourceRates> MeasureRates(Received& last, const libtorrent::torrent_handle& torrent,
                                        const libtorrent::torrent_status& status, WatchClock::time_point now,
                                        WatchClock::duration period) {
  if (now - last.at < period) return std::nullopt;
  std::vector<libtorrent::peer_info> peers;
  torrent.get_peer_info(peers);
  Received next{now, status.total_payload_download, {}};
  std::int64_t fromPeers = 0;
  for (const libtorrent::peer_info& peer : peers) {
    if (peer.connection_type != libtorrent::peer_info::standard_bittorrent) continue;
    next.byPeer[peer.ip] = peer.total_download;
    auto before = last.byPeer.find(peer.ip);
    fromPeers += peer.total_download - (before == last.byPeer.end() ? 0 : before->second);
  }
  const double seconds = std::chrono::duration<double>(now - last.at).count();
  const std::int64_t all = next.total - last.total;
  last = std::move(next);
  return SourceRates{double(fromPeers) / seconds, double(std::max<std::int64_t>(all - fromPeers, 0)) / seconds};
}

// Trackers that have not answered by then are not waited for: a server
// that ignores ranges can still serve a payload that one full request takes.
constexpr std::chrono::seconds kTrackersAwaited{2};

// Short while the server's rate is unknown and asked for: see SourceRates.
WatchClock::duration MeasurePeriod(const WebSeedPolicy& policy) {
  return policy.smallRanges ? std::chrono::milliseconds(250) : std::chrono::milliseconds(1000);
}

void PutWebSeeds(const libtorrent::torrent_handle& torrent, bool held, const std::vector<std::string>& seeds,
                 const std::map<std::string, WatchClock::time_point>& takenOut) {
  for (const std::string& seed : seeds) {
    if (held) {
      torrent.remove_url_seed(seed);
    } else if (!takenOut.count(seed)) {
      torrent.add_url_seed(seed);
    }
  }
}

}  // namespace

void SetWebSeedRequestBytes(libtorrent::session& session, int bytes) {
  libtorrent::settings_pack settings;
  settings.set_int(libtorrent::settings_pack::urlseed_max_request_bytes, bytes);
  session.apply_settings(std::move(settings));
}

bool SpareWebSeedServer(libtorrent::session& session, const libtorrent::torrent_handle& torrent,
                        const libtorrent::torrent_status& status, const std::vector<std::string>& seeds,
                        const std::map<std::string, WatchClock::time_point>& takenOut) {
  static WebSeedPolicy s_policy;
  static Received s_received;
  static libtorrent::torrent_handle s_torrent;
  static std::optional<WatchClock::time_point> s_fetchingSince;
  const WatchClock::time_point now = WatchClock::now();
  if (s_torrent != torrent) {
    std::shared_ptr<const libtorrent::torrent_info> package = status.torrent_file.lock();
    s_policy = StartWebSeedPolicy(package && NamesTrackers(*package));
    s_received = {now, status.total_payload_download, {}};
    s_torrent = torrent;
    s_fetchingSince.reset();
  }
  // Only a download that is fetching takes from web seeds; the seconds
  // before it is (the check of the files) say nothing of its sources.
  if (status.state != libtorrent::torrent_status::downloading ||
      (status.flags & libtorrent::torrent_flags::paused)) {
    s_received = {now, status.total_payload_download, {}};
    return s_policy.held;
  }
  if (!s_fetchingSince) s_fetchingSince = now;
  const SwarmView swarm{!status.current_tracker.empty(), status.list_peers > 0,
                        now - *s_fetchingSince >= kTrackersAwaited};
  const bool wasHeld = s_policy.held;
  const bool wasSmall = s_policy.smallRanges;
  const std::optional<SourceRates> rates = MeasureRates(s_received, torrent, status, now, MeasurePeriod(s_policy));
  if (HoldWebSeeds(s_policy, swarm, rates) != wasHeld) {
    PutWebSeeds(torrent, s_policy.held, seeds, takenOut);
  }
  if (wasSmall && !s_policy.smallRanges) SetWebSeedRequestBytes(session, kRequestBytes);
  return s_policy.held;
}
