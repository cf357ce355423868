// The disk threads: one queue per thread, a job's key choosing the queue, so
// that the writes, the hash and the reads of one piece run in the order they
// were given while different pieces go to different cores.
#pragma once

#include <chrono>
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

  // From a job: runs `task` on the job's thread once its queue has been
  // quiet for a moment, or at the latest a while after the first task put
  // off, or when a drain waits: work that goes faster in numbers (pieces
  // hashed together) waits there for more of its kind.
  static void Later(std::function<void()> task);

 private:
  struct Worker {
    std::mutex mutex;
    std::condition_variable wake;              // work was submitted, or stop
    std::condition_variable idle;              // the queue ran empty
    std::deque<std::function<void()>> queued;  // added, not yet submitted: no lock
    std::deque<std::function<void()>> ready;   // submitted
    bool running = false;                      // jobs taken, answers not yet handed on
    bool stop = false;
    int drains = 0;                            // Drain calls waiting
    std::vector<std::function<void()>> later;  // only its own thread touches these two
    std::chrono::steady_clock::time_point laterDue;
    std::thread thread;
  };
  void Run(Worker& worker);
  void RunLater(Worker& worker);  // on the worker's thread, without its lock
  // Under the worker's lock, which it lets go of while the tasks run.
  void WaitThenRunLater(Worker& worker, std::unique_lock<std::mutex>& lock);

  static thread_local Worker* current_;  // the worker whose thread this is

  const std::function<void()> afterJobs_;
  std::vector<std::unique_ptr<Worker>> workers_;
};
