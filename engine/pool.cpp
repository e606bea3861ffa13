#include "engine/pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::function<void(unsigned)>& ThreadStartHook() {
  static std::function<void(unsigned)> hook;
  return hook;
}

// Threads that live as long as the program and take one job at a time: starting
// threads is slow here, and a render may sweep several views.
class Pool {
 public:
  static Pool& Shared() {
    static Pool pool;
    return pool;
  }
  // Runs job(worker) on n workers at once and waits for all of them, calling
  // poll (if any) at once and every 50 ms meanwhile. When the system gives fewer
  // threads than n (a process or container limit), the job runs on those it gave;
  // with none at all, on the calling thread, polled only at its start.
  void Run(unsigned n, const std::function<void(unsigned)>& job,
           const std::function<void()>& poll) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (threads_.size() < n && !refused_) {
      const unsigned index = unsigned(threads_.size());
      try {
        threads_.push_back(StartWorkerThread(index, [this, index] { Work(index); }));
      } catch (const std::system_error&) {
        refused_ = true;  // asked again on the next run
      }
    }
    refused_ = false;
    n = std::min(n, unsigned(threads_.size()));
    if (n == 0) {
      lock.unlock();
      if (poll) poll();
      job(0);
      return;
    }
    job_ = &job;
    active_ = n;
    pending_ = n;
    ++generation_;
    wake_.notify_all();
    // A poll right away, then every 50 ms until the workers are done.
    for (bool first = true; first || !done_.wait_for(lock, std::chrono::milliseconds(50),
                                                     [this] { return pending_ == 0; });
         first = false)
      if (poll) {
        lock.unlock();
        poll();
        lock.lock();
      }
    job_ = nullptr;
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  void Work(unsigned index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      if (index >= active_) continue;
      const std::function<void(unsigned)>* job = job_;
      lock.unlock();
      (*job)(index);
      lock.lock();
      if (--pending_ == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(unsigned)>* job_ = nullptr;
  uint64_t generation_ = 0;
  unsigned active_ = 0, pending_ = 0;
  bool stop_ = false;
  bool refused_ = false;
};

}  // namespace

std::thread StartWorkerThread(unsigned index, std::function<void()> body) {
  if (ThreadStartHook()) ThreadStartHook()(index);
  return std::thread(std::move(body));
}

void SetPoolThreadStartHook(std::function<void(unsigned)> hook) {
  ThreadStartHook() = std::move(hook);
}

void RunOnPool(unsigned workers, const std::function<void(unsigned)>& job,
               const std::function<void()>& poll) {
  Pool::Shared().Run(workers, job, poll);
}

unsigned PoolThreads(unsigned threads) {
  if (threads) return threads;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores ? cores : 1;
}
