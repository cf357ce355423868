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
  std::vector<Tick> ticks;
};

TEST(WebSeedPolicyTest, HoldsTheServerBackOnlyWhilePeersDeliver) {
  const std::vector<Case> cases = {
      {"a lone copy keeps the server from the first tick",
       {{100, kNotYetAnswered, {}, false},
        {200, kAlone, {}, false},
        {1000, kAlone, SourceRates{0, 20 * kMB}, false},
        {2000, kAlone, SourceRates{0, 20 * kMB}, false}}},
      {"peers named at the start get the first try, and the server comes back when they stop",
       {{100, kPeers, {}, true},
        {1000, kPeers, SourceRates{30 * kMB, 2 * kMB}, true},
        {2000, kPeers, SourceRates{20 * kMB, 0}, true},
        {3000, kPeers, SourceRates{0, 0}, false}}},
      {"peers named at the start that deliver nothing have a whole second, then the server is back",
       {{100, kPeers, {}, true},
        {1000, kPeers, SourceRates{0, 3 * kMB}, true},
        {2000, kPeers, SourceRates{0, 0}, false}}},
      {"peers that leave hand the server back at once",
       {{100, kPeers, {}, true}, {300, kAlone, {}, false}}},
      {"peers found later are taken once they serve better than the server",
       {{1000, kAlone, SourceRates{0, 20 * kMB}, false},
        {2000, kPeers, SourceRates{8 * kMB, 12 * kMB}, false},
        {3000, kPeers, SourceRates{25 * kMB, 5 * kMB}, true},
        {3500, kPeers, {}, true},
        {4000, kPeers, SourceRates{12 * kMB, 0}, true},
        {5000, kPeers, SourceRates{9 * kMB, 0}, false}}},
      {"slow peers never keep a copy off the server",
       {{1000, kAlone, SourceRates{0, 20 * kMB}, false},
        {2000, kPeers, SourceRates{0.5 * kMB, 0}, false},
        {3000, kPeers, SourceRates{0.9 * kMB, 0.1 * kMB}, false}}},
  };
  for (const Case& test : cases) {
    WebSeedPolicy policy;
    const PolicyClock::time_point start{};
    for (const Tick& tick : test.ticks) {
      EXPECT_EQ(HoldWebSeeds(policy, tick.swarm, tick.rates, start + milliseconds(tick.at)), tick.held)
          << test.name << ", at " << tick.at << " ms";
    }
  }
}

}  // namespace
