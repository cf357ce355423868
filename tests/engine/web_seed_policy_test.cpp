// When the web seeds are held back for peers, and when they come back: each
// case is a run of ticks, with what the engine knows of other copies, the
// rates of the second that just ended on the ticks that end one, and whether
// the web seeds are held after the tick.
#include "web_seed_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;

const double kMB = 1e6;
const SwarmView kNotYetAnswered{false, false};
const SwarmView kAlone{true, false};
const SwarmView kPeers{true, true};

struct Tick {
  int at;  // milliseconds since the start
  SwarmView swarm;
  std::optional<SourceRates> rates;
  bool held;
};

struct Case {
  const char* name;
  bool startsHeld;  // the package names trackers
  std::vector<Tick> ticks;
};

TEST(WebSeedPolicyTest, HoldsTheServerBackOnlyWhilePeersDeliver) {
  const std::vector<Case> cases = {
      {"a copy without trackers uses the server from the first tick", false,
       {{100, kNotYetAnswered, {}, false}, {1000, kNotYetAnswered, SourceRates{0, 20 * kMB}, false}}},
      {"a copy that the tracker finds alone gets the server on its answer", true,
       {{100, kNotYetAnswered, {}, true},
        {200, kAlone, {}, false},
        {1000, kAlone, SourceRates{0, 20 * kMB}, false},
        {2000, kAlone, SourceRates{0, 20 * kMB}, false}}},
      {"a tracker that does not answer holds the server back for a second", true,
       {{100, kNotYetAnswered, {}, true}, {1000, kNotYetAnswered, SourceRates{0, 0}, false}}},
      {"peers named by the tracker keep the server back while they deliver", true,
       {{100, kPeers, {}, true},
        {1000, kPeers, SourceRates{30 * kMB, 0}, true},
        {2000, kPeers, SourceRates{1.5 * kMB, 0}, true},
        {3000, kPeers, SourceRates{0.5 * kMB, 0}, false}}},
      {"peers that leave hand the server back at once", true,
       {{100, kPeers, {}, true}, {300, kAlone, {}, false}}},
      {"peers found later are taken once they serve better than the server", false,
       {{1000, kAlone, SourceRates{0, 20 * kMB}, false},
        {2000, kPeers, SourceRates{8 * kMB, 12 * kMB}, false},
        {3000, kPeers, SourceRates{25 * kMB, 5 * kMB}, true},
        {3500, kPeers, {}, true},
        {4000, kPeers, SourceRates{12 * kMB, 0}, true},
        {5000, kPeers, SourceRates{9 * kMB, 0}, false}}},
      {"slow peers never keep a copy off the server", false,
       {{1000, kAlone, SourceRates{0, 20 * kMB}, false},
        {2000, kPeers, SourceRates{0.5 * kMB, 0}, false},
        {3000, kPeers, SourceRates{0.9 * kMB, 0.1 * kMB}, false}}},
  };

  for (const Case& test : cases) {
    const PolicyClock::time_point start{};
    WebSeedPolicy policy = StartWebSeedPolicy(test.startsHeld, start);
    for (const Tick& tick : test.ticks) {
      EXPECT_EQ(HoldWebSeeds(policy, tick.swarm, tick.rates, start + milliseconds(tick.at)), tick.held)
          << test.name << ", at " << tick.at << " ms";
    }
  }
}

}  // namespace
