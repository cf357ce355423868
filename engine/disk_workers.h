// The disk threads: one queue per thread, a job's key choosing the queue, so
// that the writes, the hash and the reads of one piece run in the order they
// were given while different pieces go to different cores.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DiskWorkers {
 public:
  // `afterJobs` runs on a worker whose queue has run empty, and after every
  // few jobs of a long queue: where the workers' answers are handed on.
  DiskWorkers(int threads, std::function<void()> afterJobs);
  ~DiskWorkers();  // runs what is queued, then joins

  // These three are called from one thread at a time, the engine's network
  // thread: the jobs waiting to be submitted take no lock.
  // Queues a job; it starts after the next Submit.
  void Add(int key, std::function<void()> job);
  void Submit();
  // Returns once every job added so far has run and its answer is handed on.
  void Drain();

 private:
  struct Worker {
    std::mutex mutex;
    std::condition_variable wake;              // work was submitted, or stop
    std::condition_variable idle;              // the queue ran empty
    std::deque<std::function<void()>> queued;  // added, not yet submitted: no lock
    std::deque<std::function<void()>> ready;   // submitted
    bool running = false;                      // jobs taken, answers not yet handed on
    bool stop = false;
    std::thread thread;
  };
  void Run(Worker& worker);

  const std::function<void()> afterJobs_;
  std::vector<std::unique_ptr<Worker>> workers_;
};
