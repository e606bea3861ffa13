// One thread of a window's own that runs short jobs in order, started through
// StartWorkerThread (so a limit on threads is met, and tests can refuse it).
// A window that gets no thread does the job itself, bounded.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/pool.h"

class JobThread {
 public:
  ~JobThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  // Runs job on the thread, after those before it; false, running nothing, when
  // the system gives no thread (tried again at each call).
  bool run(std::function<void()> job) {
    if (!thread_.joinable()) try {
        thread_ = StartWorkerThread(0, [this] { loop(); });
      } catch (const std::system_error&) {
        return false;
      }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // quit, every job done
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool quit_ = false;
  std::thread thread_;
};
