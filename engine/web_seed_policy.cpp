#include "web_seed_policy.h"

#include <libtorrent/torrent_info.hpp>

#include <algorithm>

namespace {

// Peers slower than this are no reason to keep a copy off the server.
const double kLeastPeerRate = 1024.0 * 1024.0;
// Seconds in a row in which peers bring less before the web seeds come
// back. One is not enough: many copies on one busy machine all stall for a
// second now and then, together, and each would take the server back.
const int kShortSecondsToPutBack = 2;
// Known once a measure in which the web seeds were in use saw them deliver:
// the first may have been spent connecting.
bool ServerRateKnown(const WebSeedPolicy& policy) { return policy.webSeedRate > 0; }

// Peers serve this copy at least as well as the server did.
bool PeersServeAsWell(const WebSeedPolicy& policy, const SourceRates& rates) {
  return rates.fromPeers >= std::max(kLeastPeerRate, policy.webSeedRate);
}

void PutBack(WebSeedPolicy& policy) {
  policy.held = false;
  policy.shortSeconds = 0;
  policy.webSeedRate = 0;
}

// A measure with the web seeds in use: what the server gives, and whether
// peers now serve as well.
void Measure(WebSeedPolicy& policy, const SourceRates& rates) {
  policy.webSeedRate = std::max(policy.webSeedRate, rates.fromWebSeeds);
  if (!ServerRateKnown(policy)) return;
  policy.smallRanges = false;
  policy.held = PeersServeAsWell(policy, rates);
}

}  // namespace

bool NamesTrackers(const libtorrent::torrent_info& package) { return !package.trackers().empty(); }

WebSeedPolicy StartWebSeedPolicy(bool namesTrackers) {
  WebSeedPolicy policy;
  policy.smallRanges = namesTrackers;
  return policy;
}

bool HoldWebSeeds(WebSeedPolicy& policy, const SwarmView& swarm, const std::optional<SourceRates>& rates) {
  // A copy alone needs no caution, and the server at once; so does one
  // whose trackers stay silent and that knows of no peer.
  const bool alone = (swarm.trackerAnswered || swarm.trackersSilent) && !swarm.peersKnown;
  if (alone) policy.smallRanges = false;
  if (alone && policy.held) {
    PutBack(policy);
  } else if (rates && !policy.held) {
    Measure(policy, *rates);
  } else if (rates) {
    policy.shortSeconds = PeersServeAsWell(policy, *rates) ? 0 : policy.shortSeconds + 1;
    if (policy.shortSeconds >= kShortSecondsToPutBack) PutBack(policy);
  }
  return policy.held;
}
