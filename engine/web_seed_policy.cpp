#include "web_seed_policy.h"

#include <libtorrent/torrent_info.hpp>

#include <algorithm>

namespace {

// Peers slower than this are no reason to keep a copy off the server.
const double kLeastPeerRate = 1024.0 * 1024.0;
// How long held web seeds wait for peers to deliver enough.
const PolicyClock::duration kPatience = std::chrono::seconds(1);

void Hold(WebSeedPolicy& policy, PolicyClock::time_point now) {
  policy.held = true;
  policy.heldSince = now;
}

// Peers serve this copy better than the server does.
bool PeersServeBetter(const SourceRates& rates) {
  return rates.fromPeers >= kLeastPeerRate && rates.fromPeers > rates.fromWebSeeds;
}

// What peers deliver is enough while it is at least half of what the server
// gave this copy at its best.
bool PeersFallShort(const WebSeedPolicy& policy, const SourceRates& rates) {
  return rates.fromPeers < std::max(kLeastPeerRate, policy.bestWebSeedRate / 2);
}

}  // namespace

bool StartsWithWebSeedsHeld(const libtorrent::torrent_info& package) { return !package.trackers().empty(); }

WebSeedPolicy StartWebSeedPolicy(bool held, PolicyClock::time_point now) {
  WebSeedPolicy policy;
  if (held) Hold(policy, now);
  return policy;
}

bool HoldWebSeeds(WebSeedPolicy& policy, const SwarmView& swarm, const std::optional<SourceRates>& rates,
                  PolicyClock::time_point now) {
  if (!policy.held) {
    if (!rates) return false;
    policy.bestWebSeedRate = std::max(policy.bestWebSeedRate, rates->fromWebSeeds);
    if (PeersServeBetter(*rates)) Hold(policy, now);
    return policy.held;
  }
  const bool alone = swarm.trackerAnswered && !swarm.peersKnown;
  const bool waited = rates && now - policy.heldSince >= kPatience;
  if (alone || (waited && PeersFallShort(policy, *rates))) policy.held = false;
  return policy.held;
}
