// When a download may be shown complete: only once every piece has been
// found in the files, by a check run after the last write into them.
#include "download_integrity.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using State = libtorrent::torrent_status::state_t;
using Step = CompletionStep;

// One call of StepCompletion: the first three fields are what it is given, `step` is the answer
// expected. A tick has meaning only within its row, since the answer also depends on the ticks
// before it.
struct Tick {
  State state;
  bool paused;
  // Tells a check that ran between two ticks from one that never ran: seeding with true and then
  // seeding with false expects kCheck, then kShow, though no checking state was seen.
  bool written;  // into the files since the engine last checked them
  Step step;     // what the tick is to do
};

TEST(DownloadIntegrityTest, CompletionWaitsForACheckOfWhatWasWritten) {
  const struct {
    const char* what;
    std::vector<Tick> ticks;
  } cases[] = {
      {"complete at the start, nothing fetched",
       {{State::checking_resume_data, false, false, Step::kWait}, {State::seeding, false, false, Step::kShow}}},
      {"complete once the engine checked the files at the start",
       {{State::checking_files, false, false, Step::kWait}, {State::finished, false, false, Step::kShow}}},
      {"fetched, checked, all there",
       {{State::downloading, false, true, Step::kWait},
        {State::seeding, false, true, Step::kCheck},
        {State::checking_files, false, false, Step::kWait},
        {State::seeding, false, false, Step::kShow}}},
      {"a check too short for a tick to see it",
       {{State::seeding, false, true, Step::kCheck}, {State::seeding, false, false, Step::kShow}}},
      {"the check finds changed pieces, which are fetched and checked again",
       {{State::seeding, false, true, Step::kCheck},
        {State::checking_files, false, false, Step::kWait},
        {State::downloading, false, false, Step::kChanged},
        {State::downloading, false, true, Step::kWait},
        {State::seeding, false, true, Step::kCheck},
        {State::checking_resume_data, false, false, Step::kWait},
        {State::seeding, false, false, Step::kShow}}},
      {"changed pieces fetched again before the next tick",
       {{State::seeding, false, true, Step::kCheck},
        {State::seeding, false, true, Step::kChanged},
        {State::seeding, false, true, Step::kCheck},
        {State::seeding, false, false, Step::kShow}}},
      {"a file error during the check is told elsewhere",
       {{State::seeding, false, true, Step::kCheck},
        {State::checking_files, true, false, Step::kWait},
        {State::checking_files, true, false, Step::kWait}}},
      {"the check ends on a file error",
       {{State::seeding, false, true, Step::kCheck}, {State::downloading, true, false, Step::kWait}}},
      {"complete but stopped", {{State::seeding, true, true, Step::kWait}}},
  };
  for (const auto& c : cases) {
    // One check is carried through all ticks of a row and made anew for the next, so nothing asked
    // for in one row leaks into another. The same input can therefore answer differently: seeding
    // with data written gives kCheck, the same again kChanged, and a third time kCheck.
    CompletionCheck check;
    for (std::size_t i = 0; i < c.ticks.size(); ++i) {
      const Tick& tick = c.ticks[i];
      // A mismatch does not end the row: the later ticks still run on the same check, so the first
      // tick reported is the one to look at.
      EXPECT_EQ(StepCompletion(check, tick.state, tick.paused, [&] { return tick.written; }), tick.step)
          << c.what << ", tick " << i;
    }
  }
}

}  // namespace
