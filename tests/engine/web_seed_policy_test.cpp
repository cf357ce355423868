// When the web seeds are held back for peers, and when they come back: each
// case is a run of ticks, with what the engine knows of other copies, the
// rates of the second that just ended on the ticks that end one, and whether
// the web seeds are held after the tick.
#include "web_seed_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const double kMB = 1e6;
const SwarmView kNotYetAnswered{false, false};
const SwarmView kAlone{true, false};
const SwarmView kPeers{true, true};

struct Tick {
  SwarmView swarm;
  std::optional<SourceRates> rates;
  bool held;
};

struct Case {
  const char* name;
  bool namesTrackers;
  std::vector<Tick> ticks;
};

TEST(WebSeedPolicyTest, HoldsTheServerBackOnlyWhilePeersDeliver) {
  const std::vector<Case> cases = {
      {"a copy without trackers uses the server from the first tick", false,
       {{kNotYetAnswered, {}, false}, {kNotYetAnswered, SourceRates{0, 20 * kMB}, false}}},
      {"a copy that the tracker finds alone keeps the server", true,
       {{kNotYetAnswered, {}, false},
        {kAlone, {}, false},
        {kAlone, SourceRates{0, 20 * kMB}, false},
        {kAlone, SourceRates{0, 20 * kMB}, false}}},
      {"peers named by the tracker keep the server back while they deliver", true,
       {{kNotYetAnswered, {}, false},
        {kPeers, {}, true},
        {kPeers, SourceRates{30 * kMB, 0}, true},
        {kPeers, SourceRates{1.5 * kMB, 0}, true},
        {kPeers, SourceRates{0.5 * kMB, 0}, true},
        {kPeers, {}, true},
        {kPeers, SourceRates{0.3 * kMB, 0}, false}}},
      {"a second in which peers stall brings the server back only if the next stalls too", true,
       {{kPeers, {}, true},
        {kPeers, SourceRates{20 * kMB, 0}, true},
        {kPeers, SourceRates{0, 0}, true},
        {kPeers, SourceRates{20 * kMB, 0}, true},
        {kPeers, SourceRates{0, 0}, true},
        {kPeers, SourceRates{20 * kMB, 0}, true}}},
      {"peers that leave hand the server back at once", true, {{kPeers, {}, true}, {kAlone, {}, false}}},
      {"peers found later are taken once they serve better than the server, and kept while they "
       "bring half of its best",
       false,
       {{kAlone, SourceRates{0, 20 * kMB}, false},
        {kPeers, SourceRates{8 * kMB, 12 * kMB}, false},
        {kPeers, SourceRates{25 * kMB, 5 * kMB}, true},
        {kPeers, {}, true},
        {kPeers, SourceRates{12 * kMB, 0}, true},
        {kPeers, SourceRates{9 * kMB, 0}, true},
        {kPeers, SourceRates{9 * kMB, 0}, false}}},
      {"slow peers never keep a copy off the server", false,
       {{kAlone, SourceRates{0, 20 * kMB}, false},
        {kPeers, SourceRates{0.5 * kMB, 0}, false},
        {kPeers, SourceRates{0.9 * kMB, 0.1 * kMB}, false}}},
  };
  for (const Case& test : cases) {
    WebSeedPolicy policy = StartWebSeedPolicy(test.namesTrackers);
    for (std::size_t i = 0; i < test.ticks.size(); ++i) {
      const Tick& tick = test.ticks[i];
      EXPECT_EQ(HoldWebSeeds(policy, tick.swarm, tick.rates), tick.held) << test.name << ", tick " << i;
    }
  }
}

// Until the trackers' first answer web seeds are asked for small ranges;
// trackers that stay silent are not waited for.
TEST(WebSeedPolicyTest, AwaitsTheTrackersFirstAnswerForTwoSecondsAtMost) {
  WebSeedPolicy answered = StartWebSeedPolicy(true);
  EXPECT_TRUE(answered.awaitingTrackers);
  HoldWebSeeds(answered, kNotYetAnswered, {});
  EXPECT_TRUE(answered.awaitingTrackers);
  HoldWebSeeds(answered, kAlone, {});
  EXPECT_FALSE(answered.awaitingTrackers);

  WebSeedPolicy silent = StartWebSeedPolicy(true);
  HoldWebSeeds(silent, kNotYetAnswered, SourceRates{0, 20 * kMB});
  EXPECT_TRUE(silent.awaitingTrackers);
  HoldWebSeeds(silent, kNotYetAnswered, SourceRates{0, 20 * kMB});
  EXPECT_FALSE(silent.awaitingTrackers);
  EXPECT_FALSE(silent.held);

  EXPECT_FALSE(StartWebSeedPolicy(false).awaitingTrackers);
}

}  // namespace
