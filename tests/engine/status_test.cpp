/*
 * Checks how a snapshot of a download turns into what the user sees, and how snapshots decide
 * whether the status timer has work to do. The tests build a StatusFields by hand, through Fields
 * or SettledSeed, change the few values a case is about and pass it to the functions of status.h.
 * No engine session, window or clock takes part, so elapsed time is passed in as a number. Each
 * test makes its own snapshots and can run alone or in any order. Most go through a table and
 * print the failing row's values.
 */
#include "status.h"

#include <gtest/gtest.h>

namespace {

using State = libtorrent::torrent_status::state_t;

// Sets the state and progress alone. The other fields keep their defaults, and SettledSeed relies
// on those meaning not paused, no connection, no peer to try and no rate.
StatusFields Fields(State state, float progress = 0) {
  StatusFields fields;
  fields.state = state;
  fields.progress = progress;
  return fields;
}

// "Paused" wins over each state it is tried with. "Connecting" needs three things at once:
// downloading, still waiting for the tracker, and a download rate of zero, so 0.5 bytes a second
// is enough to turn it into "Downloading". Fetching metadata reads "Downloading" even while
// waiting for the tracker.
TEST(StatusTest, StateWords) {
  const struct {
    State state;
    bool paused;
    bool awaitingTracker;
    double downloadRate;
    const char* word;
  } cases[] = {
      {State::checking_files, false, false, 0, "Checking files"},
      {State::checking_resume_data, false, false, 0, "Checking files"},
      {State::downloading, false, true, 0, "Connecting"},
      {State::downloading, false, true, 0.5, "Downloading"},
      {State::downloading, false, false, 0, "Downloading"},
      {State::downloading_metadata, false, true, 0, "Downloading"},
      {State::seeding, false, false, 0, "Seeding"},
      {State::finished, false, false, 0, "Unkown"},
      {static_cast<State>(0), false, false, 0, "Unkown"},
      {static_cast<State>(6), false, false, 0, "Unkown"},
      {State::seeding, true, false, 0, "Paused"},
      {State::checking_files, true, false, 0, "Paused"},
      {State::downloading, true, true, 0, "Paused"},
  };
  for (const auto& c : cases) {
    StatusFields fields = Fields(c.state);
    fields.paused = c.paused;
    fields.awaitingTracker = c.awaitingTracker;
    fields.downloadRate = c.downloadRate;
    EXPECT_STREQ(StatusWord(fields), c.word) << int(c.state) << " paused " << c.paused;
  }
}

// Units are powers of 1024 with one decimal: 1263121956 / 1048576 is 1204.607, shown as 1204.6 MB,
// and 51.24 KB/s becomes 51.2. Large rates stay in KB/s, and a size of zero is shown like any
// other.
TEST(StatusTest, LineFormatAndItsCutAfter69Characters) {
  const struct {
    State state;
    std::int64_t done, size;
    double down, up;
    const char* line;
  } cases[] = {
      {State::checking_files, 0, 1263121956, 0, 0,
       "Checking files - 0.0 MB / 1204.6 MB (D: 0.0 KB/s U: 0.0 KB/s)"},
      // 70 characters long: the closing parenthesis is cut.
      {State::checking_files, 1263121956, 1263121956, 1234.5 * 1024, 1234.5 * 1024,
       "Checking files - 1204.6 MB / 1204.6 MB (D: 1234.5 KB/s U: 1234.5 KB/s"},
      {State::seeding, 3145728, 3145728, 51.24 * 1024, 1024 * 1024 * 1024.0,
       "Seeding - 3.0 MB / 3.0 MB (D: 51.2 KB/s U: 1048576.0 KB/s)"},
      {State::downloading, 0, 0, 0, 0, "Downloading - 0.0 MB / 0.0 MB (D: 0.0 KB/s U: 0.0 KB/s)"},
  };
  for (const auto& c : cases) {
    StatusFields fields = Fields(c.state);
    fields.totalDone = c.done;
    fields.totalSize = c.size;
    fields.downloadRate = c.down;
    fields.uploadRate = c.up;
    EXPECT_EQ(FormatStatusText(fields), c.line);
  }
}

// Rounds to the nearest percent, then holds an unfinished download at 99: 0.995 rounds to 100,
// which the finished state shows and the downloading state does not. The state only lifts that cap
// and does not force 100, so seeding at 0.5 is still 50.
TEST(StatusTest, PercentRoundsAndReaches100OnlyWhenComplete) {
  const struct {
    State state;
    float progress;
    int percent;
  } cases[] = {
      {State::downloading, 0.0f, 0},       {State::downloading, 0.004f, 0},
      {State::downloading, 0.006f, 1},     {State::downloading, 0.994f, 99},
      {State::downloading, 0.995f, 99},    {State::downloading, 1.0f, 99},
      {State::checking_files, 1.0f, 99},   {State::checking_resume_data, 0.999f, 99},
      {State::finished, 0.995f, 100},      {State::seeding, 1.0f, 100},
      {State::seeding, 0.5f, 50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressPercent(Fields(c.state, c.progress)), c.percent)
        << int(c.state) << " " << c.progress;
  }
}

TEST(StatusTest, OnlyFinishedOrSeedingIsComplete) {
  EXPECT_TRUE(IsComplete(State::finished));
  EXPECT_TRUE(IsComplete(State::seeding));
  for (State state : {State::checking_files, State::checking_resume_data, State::downloading,
                      State::downloading_metadata}) {
    EXPECT_FALSE(IsComplete(state)) << int(state);
  }
}

// A complete download seen alike on two ticks, with nothing that could move
// it by itself: no connection, no peer to try, no rate still falling.
StatusFields SettledSeed() {
  StatusFields fields = Fields(State::seeding, 1.0f);
  // Not zero, so that a test can take a block's worth of bytes from totalDone and still have a
  // plausible snapshot.
  fields.totalDone = fields.totalSize = 3145728;
  return fields;
}

// Each row makes its change to a fresh SettledSeed, so the change alone decides the result. A
// pause settles even a download that is not complete, while plain downloading is unsettled even
// with no connection and no rate.
TEST(StatusTest, OnlyADownloadThatCannotMoveBeforeNewsIsSettled) {
  const struct {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; one with a capture
    // would not convert to it.
    void (*change)(StatusFields&);
    bool settled;
  } cases[] = {
      {"seeding, nothing moves", [](StatusFields&) {}, true},
      {"finished", [](StatusFields& f) { f.state = State::finished; }, true},
      {"paused while downloading",
       [](StatusFields& f) {
         f.state = State::downloading;
         f.paused = true;
       },
       true},
      {"downloading", [](StatusFields& f) { f.state = State::downloading; }, false},
      {"checking", [](StatusFields& f) { f.state = State::checking_files; }, false},
      {"a connection", [](StatusFields& f) { f.connections = 1; }, false},
      {"a peer to try", [](StatusFields& f) { f.connectCandidates = 1; }, false},
      {"uploading", [](StatusFields& f) { f.uploadRate = 10; }, false},
      {"a download rate still falling", [](StatusFields& f) { f.downloadRate = 0.5; }, false},
  };
  for (const auto& c : cases) {
    StatusFields now = SettledSeed();
    c.change(now);
    // The same snapshot is passed twice, so nothing differs between the two and only the values in
    // it can keep it from being settled.
    EXPECT_EQ(IsSettled(now, now), c.settled) << c.what;
  }
  // Alike twice in a row: a snapshot that differs from the one before is not settled yet.
  StatusFields before = SettledSeed();
  before.totalDone -= 16384;
  EXPECT_FALSE(IsSettled(before, SettledSeed()));
  before = SettledSeed();
  // Both snapshots would be settled if each were compared with itself; the difference between them
  // is what counts here.
  before.paused = true;
  EXPECT_FALSE(IsSettled(before, SettledSeed()));
  before = SettledSeed();
  before.uploaded -= 16384;
  EXPECT_FALSE(IsSettled(before, SettledSeed())) << "bytes moved, before any rate";
}

TEST(StatusTest, BytesMovedShowARateTheEngineHasNotWorkedOutYet) {
  StatusFields before = SettledSeed();
  StatusFields now = before;
  now.uploaded += 204800;
  now.downloaded += 1024;
  // The second argument is the seconds between the snapshots: 204800 bytes in 0.1 s give 2048000
  // bytes a second, and 1024 give 10240. The rates are written into `now`, and `before` is only
  // compared with.
  FillMissingRates(before, 0.1, now);
  EXPECT_DOUBLE_EQ(now.uploadRate, 2048000);
  EXPECT_DOUBLE_EQ(now.downloadRate, 10240);

  // The engine's own rate stands once it has one; nothing moved, nothing shown.
  now = before;
  // `now` was just reset from `before`, which drops the rates filled in above. The same bytes move
  // again, but the 5000 already set must win over the 2048000 they would give.
  now.uploaded += 204800;
  now.uploadRate = 5000;
  FillMissingRates(before, 0.1, now);
  EXPECT_EQ(now.uploadRate, 5000);
  EXPECT_EQ(now.downloadRate, 0);
}

// News waits for the next tick only when the timer runs and the last snapshot was neither checking
// nor waiting for the tracker. With no snapshot yet, or with the timer stopped, it ticks at once.
TEST(StatusTest, NewsTicksAtOnceOnlyWhenTheTimerCannotShowItSoon) {
  const struct {
    std::optional<State> last;
    bool stopped;
    bool ticks;
    // The default lets the rows that are not about the tracker leave this value out.
    bool awaitingTracker = false;
  } cases[] = {
      {std::nullopt, false, true},                 // before the first snapshot
      {State::checking_resume_data, false, true},  // the end of a check
      {State::checking_files, false, true},
      {State::downloading, false, false},  // the next tick shows it
      {State::seeding, false, false},
      {State::seeding, true, true},  // the timer is stopped
      {State::downloading, true, true},
      {State::downloading, false, true, true},  // the trackers' first answer
  };
  for (const auto& c : cases) {
    std::optional<StatusFields> last;
    if (c.last) last = Fields(*c.last);
    // Set only when there is a snapshot, since writing through an empty optional is undefined.
    if (last) last->awaitingTracker = c.awaitingTracker;
    EXPECT_EQ(TicksOnNews(last, c.stopped), c.ticks)
        << (c.last ? int(*c.last) : -1) << " stopped " << c.stopped;
  }
}

}  // namespace
