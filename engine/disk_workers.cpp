#include "disk_workers.h"

#include <algorithm>
#include <chrono>

namespace {

// Answers are held back at most this many jobs, and this long once the queue
// is empty.
const int kJobsPerBatch = 16;
const std::chrono::microseconds kLinger{500};
// Tasks put off run once the queue has had no job for this long, or this
// long after the first of them at the latest.
const std::chrono::milliseconds kQuiet{20};
const std::chrono::milliseconds kLaterAtMost{250};

}  // namespace

thread_local DiskWorkers::Worker* DiskWorkers::current_ = nullptr;

DiskWorkers::DiskWorkers(int threads, std::function<void()> afterJobs)
    : afterJobs_(std::move(afterJobs)) {
  for (int i = 0; i < std::max(1, threads); ++i) {
    workers_.push_back(std::make_unique<Worker>());
    Worker& worker = *workers_.back();
    worker.thread = std::thread([this, &worker] { Run(worker); });
  }
}

DiskWorkers::~DiskWorkers() {
  Submit();
  for (auto& worker : workers_) {
    {
      std::lock_guard<std::mutex> lock(worker->mutex);
      worker->stop = true;
    }
    worker->wake.notify_one();
    worker->thread.join();
  }
}

void DiskWorkers::Run(Worker& worker) {
  current_ = &worker;
  std::unique_lock<std::mutex> lock(worker.mutex);
  auto hasWork = [&] { return worker.stop || !worker.ready.empty(); };
  int unanswered = 0;  // jobs run since the answers were last handed on
  for (;;) {
    if (worker.running && worker.ready.empty()) {
      // Data comes in bursts: answers that wait a moment for the next jobs
      // go with theirs, instead of waking the network thread for each.
      if (unanswered > 0) worker.wake.wait_for(lock, kLinger, hasWork);
      if (worker.ready.empty()) {
        if (unanswered > 0) {
          lock.unlock();
          afterJobs_();
          lock.lock();
          unanswered = 0;
        }
        if (!worker.later.empty()) WaitThenRunLater(worker, lock);
      }
      if (worker.ready.empty()) {
        worker.running = false;
        worker.idle.notify_all();
      }
    }
    worker.wake.wait(lock, hasWork);
    if (worker.ready.empty()) return;  // stopped with nothing left to run
    // The whole queue at once: the lock is shared with the network thread.
    std::deque<std::function<void()>> jobs;
    jobs.swap(worker.ready);
    worker.running = true;  // until the answers are handed on: a drain waits for them too
    lock.unlock();
    for (auto& job : jobs) {
      job();
      if (++unanswered == kJobsPerBatch) {
        afterJobs_();
        unanswered = 0;
      }
      if (!worker.later.empty() && std::chrono::steady_clock::now() >= worker.laterDue) {
        RunLater(worker);
      }
    }
    jobs.clear();  // what the jobs held goes before the next wait
    lock.lock();
  }
}

void DiskWorkers::WaitThenRunLater(Worker& worker, std::unique_lock<std::mutex>& lock) {
  auto until = std::min(worker.laterDue, std::chrono::steady_clock::now() + kQuiet);
  worker.wake.wait_until(lock, until, [&] {
    return !worker.ready.empty() || worker.stop || worker.drains > 0;
  });
  if (!worker.ready.empty()) return;
  lock.unlock();
  RunLater(worker);
  lock.lock();
}

void DiskWorkers::RunLater(Worker& worker) {
  std::vector<std::function<void()>> tasks;
  tasks.swap(worker.later);
  for (auto& task : tasks) task();
  afterJobs_();
}

void DiskWorkers::Later(std::function<void()> task) {
  if (current_->later.empty()) {
    current_->laterDue = std::chrono::steady_clock::now() + kLaterAtMost;
  }
  current_->later.push_back(std::move(task));
}

void DiskWorkers::Add(int key, std::function<void()> job) {
  workers_[static_cast<std::size_t>(key) % workers_.size()]->queued.push_back(std::move(job));
}

void DiskWorkers::Submit() {
  for (auto& worker : workers_) {
    if (worker->queued.empty()) continue;
    {
      std::lock_guard<std::mutex> lock(worker->mutex);
      for (auto& job : worker->queued) worker->ready.push_back(std::move(job));
    }
    worker->queued.clear();
    worker->wake.notify_one();
  }
}

void DiskWorkers::Drain() {
  Submit();
  for (auto& worker : workers_) {
    std::unique_lock<std::mutex> lock(worker->mutex);
    ++worker->drains;
    worker->wake.notify_one();  // tasks put off run now
    worker->idle.wait(lock, [&] { return worker->ready.empty() && !worker->running; });
    --worker->drains;
  }
}
