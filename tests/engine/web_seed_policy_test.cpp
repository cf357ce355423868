// When the web seeds are held back for peers, and when they come back: each
// case is a run of ticks, with what the engine knows of other copies, the
// rates of the second that just ended on the ticks that end one, and after
// the tick whether the web seeds are held and asked for small ranges.
#include "web_seed_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Plays scripted seconds to the policy and checks its answer after each tick. RunCases starts one
// policy per case and hands it the ticks in order; HoldWebSeeds returns whether the web seeds are
// held and leaves the range size in the policy. The policy remembers earlier ticks, so a row's
// expectation depends on the rows above it and rows cannot be moved or dropped alone. In each
// SourceRates the peers' rate comes first and the server's second, in bytes per second.
const double kMB = 1e6;
// About 1.26 million bytes per second, just above the 1 MiB/s below which peers never replace the
// server. The cases that use it therefore turn on the comparison with the server, not on that
// floor.
const double kSlowPeer = 1.2 * 1024 * 1024;  // a home link
const SwarmView kNotYetAnswered{false, false};
const SwarmView kAlone{true, false};
const SwarmView kPeers{true, true};
const SwarmView kTrackersSilent{false, false, true};

struct Tick {
  SwarmView swarm;
  // Empty on a tick that ends no second. That differs from SourceRates{0, 0}, a second that was
  // measured and brought nothing.
  std::optional<SourceRates> rates;
  bool held;
  bool smallRanges;
};

struct Case {
  const char* name;
  bool namesTrackers;
  std::vector<Tick> ticks;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& test : cases) {
    WebSeedPolicy policy = StartWebSeedPolicy(test.namesTrackers);
    for (std::size_t i = 0; i < test.ticks.size(); ++i) {
      const Tick& tick = test.ticks[i];
      // This call must come before the look at smallRanges, which it updates. After one mismatch
      // the later ticks still run, so read the first failure of a case first.
      EXPECT_EQ(HoldWebSeeds(policy, tick.swarm, tick.rates), tick.held) << test.name << ", tick " << i;
      EXPECT_EQ(policy.smallRanges, tick.smallRanges) << test.name << ", tick " << i;
    }
  }
}

// Small ranges until the trackers find the copy alone or the server's rate
// is known; trackers that stay silent are not waited for.
TEST(WebSeedPolicyTest, AsksSmallRangesUntilTheServerIsMeasuredOrTheCopyIsAlone) {
  // A rate of zero does not count as a measurement: in the last case small ranges outlast
  // SourceRates{0, 0} and end only when the trackers count as silent.
  RunCases({
      {"a copy without trackers asks full ranges from the first tick", false,
       {{kNotYetAnswered, {}, false, false}, {kNotYetAnswered, SourceRates{0, 20 * kMB}, false, false}}},
      {"a copy that the tracker finds alone keeps the server, in full ranges", true,
       {{kNotYetAnswered, {}, false, true},
        {kAlone, {}, false, false},
        {kAlone, SourceRates{0, 20 * kMB}, false, false},
        {kAlone, SourceRates{0, 20 * kMB}, false, false}}},
      {"silent trackers: full ranges once the server has been measured", true,
       {{kNotYetAnswered, {}, false, true}, {kNotYetAnswered, SourceRates{0, 20 * kMB}, false, false}}},
      {"trackers silent for long and no peer: full ranges though the server gave nothing yet", true,
       {{kNotYetAnswered, SourceRates{0, 0}, false, true}, {kTrackersSilent, {}, false, false}}},
  });
}

TEST(WebSeedPolicyTest, LetsTheServerGoOnlyWhilePeersBringWhatItGave) {
  // In the third case the server gave 5 MB/s. Peers at 6 are enough, 4.9 is the first short
  // second, the tick without rates neither counts nor clears it, and the second 4.9 brings the
  // server back. Afterwards 12 beats the server's 10 of that second but not the 15 of the second
  // before, so it stays; 16 lets it go. In the stall case a good second between two stalls starts
  // the count again. Where peers are found later, 19 is short of the 20 the server once gave
  // alone, though above its later 18.
  RunCases({
      {"peers named at the start: the server keeps a share until it has been seen to deliver", true,
       {{kNotYetAnswered, {}, false, true},
        {kPeers, {}, false, true},
        {kPeers, SourceRates{30 * kMB, 0}, false, true},
        {kPeers, {}, false, true},
        {kPeers, SourceRates{30 * kMB, 4 * kMB}, true, false},
        {kPeers, SourceRates{30 * kMB, 0}, true, false},
        {kPeers, {}, true, false}}},
      {"slow peers named at the start never take the server's place", true,
       {{kPeers, {}, false, true},
        {kPeers, SourceRates{6 * kMB, 0}, false, true},
        {kPeers, SourceRates{kSlowPeer, 18 * kMB}, false, false},
        {kPeers, SourceRates{6 * kMB, 14 * kMB}, false, false},
        {kPeers, SourceRates{kSlowPeer, 19 * kMB}, false, false}}},
      {"peers that bring less than the server gave for two seconds bring it back, to be measured anew", true,
       {{kPeers, SourceRates{30 * kMB, 5 * kMB}, true, false},
        {kPeers, SourceRates{6 * kMB, 0}, true, false},
        {kPeers, SourceRates{4.9 * kMB, 0}, true, false},
        {kPeers, {}, true, false},
        {kPeers, SourceRates{4.9 * kMB, 0}, false, false},
        {kPeers, SourceRates{4 * kMB, 15 * kMB}, false, false},
        {kPeers, SourceRates{12 * kMB, 10 * kMB}, false, false},
        {kPeers, SourceRates{16 * kMB, 2 * kMB}, true, false}}},
      {"a second in which peers stall brings the server back only if the next stalls too", true,
       {{kPeers, SourceRates{30 * kMB, 5 * kMB}, true, false},
        {kPeers, SourceRates{0, 0}, true, false},
        {kPeers, SourceRates{20 * kMB, 0}, true, false},
        {kPeers, SourceRates{0, 0}, true, false},
        {kPeers, SourceRates{20 * kMB, 0}, true, false}}},
      {"peers that leave hand the server back at once", true,
       {{kPeers, SourceRates{30 * kMB, 5 * kMB}, true, false}, {kAlone, {}, false, false}}},
      {"peers found later are taken once they serve as well as the server did alone", false,
       {{kAlone, SourceRates{0, 20 * kMB}, false, false},
        {kAlone, SourceRates{0, 18 * kMB}, false, false},
        {kPeers, SourceRates{8 * kMB, 12 * kMB}, false, false},
        {kPeers, SourceRates{25 * kMB, 5 * kMB}, true, false},
        {kPeers, {}, true, false},
        {kPeers, SourceRates{19 * kMB, 0}, true, false},
        {kPeers, SourceRates{19 * kMB, 0}, false, false}}},
      {"peers slower than 1 MiB/s never keep a copy off the server, however slow it is", false,
       {{kAlone, SourceRates{0, 0.5 * kMB}, false, false},
        {kPeers, SourceRates{0.9 * kMB, 0.1 * kMB}, false, false}}},
  });
}

}  // namespace
