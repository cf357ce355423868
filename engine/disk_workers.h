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
  explicit DiskWorkers(int threads);
  ~DiskWorkers();  // runs what is queued, then joins

  // Queues a job; it starts after the next Submit.
  void Add(int key, std::function<void()> job);
  void Submit();
  // Returns once every job added so far has run.
  void Drain();

 private:
  struct Worker {
    std::mutex mutex;
    std::condition_variable wake;              // work was submitted, or stop
    std::condition_variable idle;              // the queue ran empty
    std::deque<std::function<void()>> queued;  // added, not yet submitted
    std::deque<std::function<void()>> ready;   // submitted
    bool running = false;
    bool stop = false;
    std::thread thread;
  };
  static void Run(Worker& worker);

  std::vector<std::unique_ptr<Worker>> workers_;
};
