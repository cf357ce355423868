#include "disk_workers.h"

#include <algorithm>

DiskWorkers::DiskWorkers(int threads) {
  for (int i = 0; i < std::max(1, threads); ++i) {
    workers_.push_back(std::make_unique<Worker>());
    Worker& worker = *workers_.back();
    worker.thread = std::thread([&worker] { Run(worker); });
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
  std::unique_lock<std::mutex> lock(worker.mutex);
  for (;;) {
    worker.wake.wait(lock, [&] { return worker.stop || !worker.ready.empty(); });
    if (worker.ready.empty()) return;  // stopped with nothing left to run
    std::function<void()> job = std::move(worker.ready.front());
    worker.ready.pop_front();
    worker.running = true;
    lock.unlock();
    job();
    lock.lock();
    worker.running = false;
    if (worker.ready.empty()) worker.idle.notify_all();
  }
}

void DiskWorkers::Add(int key, std::function<void()> job) {
  Worker& worker = *workers_[static_cast<std::size_t>(key) % workers_.size()];
  std::lock_guard<std::mutex> lock(worker.mutex);
  worker.queued.push_back(std::move(job));
}

void DiskWorkers::Submit() {
  for (auto& worker : workers_) {
    {
      std::lock_guard<std::mutex> lock(worker->mutex);
      if (worker->queued.empty()) continue;
      for (auto& job : worker->queued) worker->ready.push_back(std::move(job));
      worker->queued.clear();
    }
    worker->wake.notify_one();
  }
}

void DiskWorkers::Drain() {
  Submit();
  for (auto& worker : workers_) {
    std::unique_lock<std::mutex> lock(worker->mutex);
    worker->idle.wait(lock, [&] { return worker->ready.empty() && !worker->running; });
  }
}
