// Sparing the distributor's server. The web seed is the distributor's server
// and its bandwidth their bill; the copies of one download find each other
// through its tracker. The engine treats a web seed as one more peer: copies
// that run at the same time ask the server for the same ranges, and a copy
// that its peers could serve asks the server all the same. So the program
// holds the web seeds back while peers bring at least what the server gives
// this copy, measured, and puts them back once peers bring less: a
// copy alone gets the server at once, at full speed, and peers on slow home
// links never pin a copy to their pace. Until the server's rate is known,
// web seeds are asked for small ranges (unless the trackers a package names
// find the copy alone): a copy found alone has lost nothing, one whose peers
// serve it better lets the server go having taken little from it.
#pragma once

#include "download_watch.h"

#include <libtorrent/fwd.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

// The most asked of a web seed at a time, while the policy is cautious and after.
constexpr int kCautiousRequestBytes = 256 * 1024;
constexpr int kRequestBytes = 4 * 1024 * 1024;

// Payload bytes a second, by where they came from, over the last measure:
// a second, or a quarter of one while web seeds are asked for small ranges
// (the server's rate is not known yet, and every moment of measuring costs
// it bytes that peers could have brought: 8 copies 2 s apart made it send
// 1.24 to 1.26 times the payload when it was measured for whole seconds).
struct SourceRates {
  double fromPeers = 0;
  double fromWebSeeds = 0;
};

struct WebSeedPolicy {
  bool smallRanges = false;  // web seeds are asked for kCautiousRequestBytes
  bool held = false;
  int shortSeconds = 0;      // held, and peers brought less, in a row
  // The web seeds' best rate since they were last put back: what the
  // server gives this copy; 0 until measured.
  double webSeedRate = 0;
};

// What the engine knows of other copies.
struct SwarmView {
  bool trackerAnswered = false;  // a tracker gave its list of peers
  bool peersKnown = false;       // the engine knows of a peer, connected or not
  bool trackersSilent = false;   // none has answered in the first seconds of fetching
};

bool NamesTrackers(const libtorrent::torrent_info& package);

WebSeedPolicy StartWebSeedPolicy(bool namesTrackers);

// Whether the web seeds are held back now. `rates` are those of the measure
// that just ended, or none between two measures.
bool HoldWebSeeds(WebSeedPolicy& policy, const SwarmView& swarm, const std::optional<SourceRates>& rates);

// How much the session's web seeds are asked for at a time.
void SetWebSeedRequestBytes(libtorrent::session& session, int bytes);

// Called on every tick while the download runs: holds back the package's web
// seeds `seeds` or puts them back as the policy says; those in `takenOut`
// (failing, due again later) stay out. True while they are held.
bool SpareWebSeedServer(libtorrent::session& session, const libtorrent::torrent_handle& torrent,
                        const libtorrent::torrent_status& status, const std::vector<std::string>& seeds,
                        const std::map<std::string, WatchClock::time_point>& takenOut);
