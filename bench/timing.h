// The best of a few timed runs of a piece of work, on the clock a benchmark
// compares with: wall time, or CPU time, which a busy machine's descheduling
// does not inflate (the process's for threaded work, the thread's for one loop).
#pragma once

#include <time.h>

#include <algorithm>
#include <functional>

enum class Clock { kWall, kProcessCpu, kThreadCpu };

inline double ClockSeconds(Clock clock) {
  timespec t;
  clock_gettime(clock == Clock::kWall         ? CLOCK_MONOTONIC
                : clock == Clock::kProcessCpu ? CLOCK_PROCESS_CPUTIME_ID
                                              : CLOCK_THREAD_CPUTIME_ID,
                &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

inline double BestSeconds(Clock clock, const std::function<void()>& f, int repeats) {
  double best = 1e30;
  for (int r = 0; r < repeats; ++r) {
    const double t0 = ClockSeconds(clock);
    f();
    best = std::min(best, ClockSeconds(clock) - t0);
  }
  return best;
}
