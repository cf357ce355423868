// The disk threads hand their answers on in batches (`afterJobs`): a drain,
// and the end of the workers, must not come before the answers of the jobs
// that ran. Tasks a job puts off run once the queue is quiet, at the latest
// a while after, however busy, and before a drain returns.
#include "disk_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

struct Counts {
  std::atomic<int> ran{0};
  std::atomic<int> answered{0};  // jobs run when the answers were last handed on
};

void AddJobs(DiskWorkers& workers, Counts& counts, int jobs) {
  for (int i = 0; i < jobs; ++i) workers.Add(i, [&counts] { ++counts.ran; });
}

TEST(DiskWorkersTest, ADrainReturnsOnceEveryAnswerIsHandedOn) {
  for (int jobs : {1, 16, 33}) {  // fewer than a batch, one batch, several
    Counts counts;
    DiskWorkers workers(1, [&counts] { counts.answered = counts.ran.load(); });
    AddJobs(workers, counts, jobs);
    workers.Drain();
    EXPECT_EQ(counts.answered, jobs) << jobs << " jobs";
  }
}

TEST(DiskWorkersTest, TheLastAnswersAreHandedOnWhenTheWorkersEnd) {
  Counts counts;
  {
    DiskWorkers workers(1, [&counts] { counts.answered = counts.ran.load(); });
    AddJobs(workers, counts, 5);
    workers.Submit();
  }
  EXPECT_EQ(counts.ran, 5);
  EXPECT_EQ(counts.answered, 5);
}

TEST(DiskWorkersTest, ATaskPutOffRunsBeforeADrainReturnsAndItsAnswerIsHandedOn) {
  Counts counts;
  std::atomic<bool> ran{false};
  DiskWorkers workers(1, [&counts] { counts.answered = counts.ran.load(); });
  workers.Add(0, [&] {
    DiskWorkers::Later([&] {
      ran = true;
      ++counts.ran;
    });
  });
  workers.Drain();
  EXPECT_TRUE(ran);
  EXPECT_EQ(counts.answered, 1);
}

// Polls up to `seconds` for `done`, doing `step` between looks.
template <typename Done, typename Step>
bool Within(double seconds, Done done, Step step) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < until) step();
  return done();
}

TEST(DiskWorkersTest, ATaskPutOffRunsOnceTheQueueIsQuiet) {
  std::atomic<bool> ran{false};
  DiskWorkers workers(1, [] {});
  workers.Add(0, [&ran] { DiskWorkers::Later([&ran] { ran = true; }); });
  workers.Submit();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ran && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(ran);
}

TEST(DiskWorkersTest, ATaskPutOffDoesNotWaitForALongQueue) {
  const int kJobs = 2000;  // 1 ms each, queued at once: the queue is never quiet
  std::atomic<int> ran{0};
  std::atomic<int> ranBeforeTheTask{-1};
  DiskWorkers workers(1, [] {});
  workers.Add(0, [&] { DiskWorkers::Later([&] { ranBeforeTheTask = ran.load(); }); });
  for (int i = 0; i < kJobs; ++i) {
    workers.Add(0, [&ran] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++ran;
    });
  }
  workers.Drain();
  EXPECT_GE(ranBeforeTheTask, 0);
  EXPECT_LT(ranBeforeTheTask, kJobs);
}

}  // namespace
