// When a download may be shown complete: only once every piece has been
// found in the files, by a check run after the last data came in.
#include "download_integrity.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using State = libtorrent::torrent_status::state_t;
using Step = CompletionStep;

struct Tick {
  State state;
  bool paused;
  std::int64_t received;
  Step step;  // what the tick is to do
};

TEST(DownloadIntegrityTest, CompletionWaitsForACheckOfWhatCameIn) {
  const struct {
    const char* what;
    std::vector<Tick> ticks;
  } cases[] = {
      {"complete at the start, nothing fetched",
       {{State::checking_resume_data, false, 0, Step::kWait}, {State::seeding, false, 0, Step::kShow}}},
      {"complete once the engine checked the files at the start",
       {{State::checking_files, false, 0, Step::kWait}, {State::finished, false, 0, Step::kShow}}},
      {"fetched, checked, all there",
       {{State::downloading, false, 500, Step::kWait},
        {State::seeding, false, 1000, Step::kCheck},
        {State::checking_files, false, 1000, Step::kWait},
        {State::seeding, false, 1000, Step::kShow}}},
      {"a check too short for a tick to see it",
       {{State::seeding, false, 1000, Step::kCheck}, {State::seeding, false, 1000, Step::kShow}}},
      {"the check finds changed pieces, which are fetched and checked again",
       {{State::seeding, false, 1000, Step::kCheck},
        {State::checking_files, false, 1000, Step::kWait},
        {State::downloading, false, 1000, Step::kChanged},
        {State::downloading, false, 1100, Step::kWait},
        {State::seeding, false, 1200, Step::kCheck},
        {State::checking_resume_data, false, 1200, Step::kWait},
        {State::seeding, false, 1200, Step::kShow}}},
      {"a file error during the check is told elsewhere",
       {{State::seeding, false, 1000, Step::kCheck},
        {State::checking_files, true, 1000, Step::kWait},
        {State::checking_files, true, 1000, Step::kWait}}},
      {"the check ends on a file error",
       {{State::seeding, false, 1000, Step::kCheck}, {State::downloading, true, 1000, Step::kWait}}},
      {"complete but stopped", {{State::seeding, true, 1000, Step::kWait}}},
  };
  for (const auto& c : cases) {
    CompletionCheck check;
    for (std::size_t i = 0; i < c.ticks.size(); ++i) {
      const Tick& tick = c.ticks[i];
      EXPECT_EQ(StepCompletion(check, tick.state, tick.paused, tick.received), tick.step)
          << c.what << ", tick " << i;
    }
  }
}

}  // namespace
