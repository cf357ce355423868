#include "web_seed_policy.h"

#include <libtorrent/torrent_info.hpp>

#include <algorithm>

namespace {

// Peers slower than this are no reason to keep a copy off the server.
const double kLeastPeerRate = 1024.0 * 1024.0;
// Seconds in a row in which peers deliver too little before the web seeds
// come back. One is not enough: many copies on one busy machine all stall
// for a second now and then, together.
const int kShortSecondsToRelease = 2;
// Trackers that have not answered in this many seconds are not waited for.
const int kSecondsToAwaitTrackers = 2;

void Hold(WebSeedPolicy& policy) {
  policy.held = true;
  policy.shortSeconds = 0;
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

// The trackers' first answer names peers or not; silent trackers are given up.
void AwaitTrackers(WebSeedPolicy& policy, const SwarmView& swarm, const std::optional<SourceRates>& rates) {
  if (swarm.trackerAnswered) {
    policy.awaitingTrackers = false;
    if (swarm.peersKnown) Hold(policy);
  } else if (rates && ++policy.secondsAwaited >= kSecondsToAwaitTrackers) {
    policy.awaitingTrackers = false;
  }
}

}  // namespace

bool NamesTrackers(const libtorrent::torrent_info& package) { return !package.trackers().empty(); }

WebSeedPolicy StartWebSeedPolicy(bool namesTrackers) {
  WebSeedPolicy policy;
  policy.awaitingTrackers = namesTrackers;
  return policy;
}

bool HoldWebSeeds(WebSeedPolicy& policy, const SwarmView& swarm, const std::optional<SourceRates>& rates) {
  if (policy.awaitingTrackers) {
    AwaitTrackers(policy, swarm, rates);
    if (policy.held) return true;
  }
  if (!policy.held) {
    if (!rates) return false;
    policy.bestWebSeedRate = std::max(policy.bestWebSeedRate, rates->fromWebSeeds);
    if (PeersServeBetter(*rates)) Hold(policy);
    return policy.held;
  }
  if (rates) policy.shortSeconds = PeersFallShort(policy, *rates) ? policy.shortSeconds + 1 : 0;
  const bool alone = swarm.trackerAnswered && !swarm.peersKnown;
  if (alone || policy.shortSeconds >= kShortSecondsToRelease) policy.held = false;
  return policy.held;
}
