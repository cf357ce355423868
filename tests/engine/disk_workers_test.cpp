// The disk threads hand their answers on in batches (`afterJobs`): a drain,
// and the end of the workers, must not come before the answers of the jobs
// that ran.
#include "disk_workers.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
