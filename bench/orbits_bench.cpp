// Periodic orbits and their continuation, against a hand-written baseline in the
// same run: the logistic map's step with its derivatives in x and r, written out
// in C++ (what one step of a Newton or continuation iteration needs at least).
//   cascade   the logistic map's branches from its fixed point over r in [2.5, 4],
//             doubled up to period 64, with r1..r7 located (target: under 1 s on
//             one core);
//   whole     the same with the seeds over the range (the windows' branches too),
//             as `tarvol-cli orbits --continue --period-max 64` runs it.
//   basins    Henon's basin (a 1.4, b 0.3) over [-2, 2]^2 at 1000 x 1000 on every
//             core (target: under 2 s on 15 cores), wall time, against the
//             hand-written Henon step times the steps it took.
// Each figure is the best of several runs, in the calling thread's CPU time (the
// basins in wall time).
#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <ctime>
#include <functional>

#include "bench/timing.h"
#include "engine/basins.h"
#include "engine/continuation.h"
#include "engine/lyapunov.h"
#include "model/extern.h"
#include "model/lifecycle.h"
#include "support/attractor_builder.h"
#include "view/iterate.h"

namespace {

volatile double gSink;

}  // namespace

int main() {
  ResetModel();
  const int w = BuildAttractor({"x=r*x*(1-x)"}, {{'r', 2.5}});
  if (w < 0) return 1;
  LockAttractor(uint16_t(w));
  CycleMap map;
  map.Load(AttractorSource(Attractor[w]), 0.1, 'r' - 'a');
  UnlockAttractor(uint16_t(w));

  constexpr long kSteps = 10000000;
  const double hand = BestSeconds(Clock::kThreadCpu, 
      [] {
        double x = 0.3, dx = 1, dr = 0, r = 3.7;
        for (long k = 0; k < kSteps; ++k) {
          const double fx = r - 2 * r * x;
          dr = x * (1 - x) + fx * dr;
          dx *= fx;
          x = r * x * (1 - x);
          if (dx > 1e100 || dx < -1e100) dx = 1;
        }
        gSink = x + dx + dr;
      },
      3);
  const double handPerStep = hand / double(kSteps);

  ContinuationSettings s;
  s.cmin = 2.5;
  s.cmax = 4;
  s.periodMax = 64;
  const double start = 0.3;
  size_t doublings = 0;
  for (int whole = 0; whole < 2; ++whole) {
    s.seedConstants = whole ? 9 : 1;
    const double t = BestSeconds(Clock::kThreadCpu, 
        [&] {
          const ContinuationResult r = ContinueOrbits(map, &start, s);
          const auto c = Cascades(r);
          doublings = c.empty() ? 0 : c[0].doublings.size();
        },
        3);
    std::printf("%-8s %8.3f s  (%zu doublings in the first cascade)  = %.0f hand-written steps%s\n",
                whole ? "whole" : "cascade", t, doublings, t / handPerStep,
                !whole && t < 1 ? "  [under 1 s]" : "");
  }
  std::printf("baseline %8.3f ns a hand-written step with its derivatives\n", handPerStep * 1e9);

  const int h = BuildAttractor({"x=y+1-a*x^2", "y=b*x"}, {{'a', 1.4}, {'b', 0.3}});
  if (h < 0) return 1;
  LockAttractor(uint16_t(h));
  const OwnedStep henon(AttractorSource(Attractor[h]));
  UnlockAttractor(uint16_t(h));
  BasinJob job;
  job.source = henon.Source();
  job.xmin = job.ymin = -2;
  job.xmax = job.ymax = 2;
  job.width = job.height = 1000;
  uint64_t total = 0;
  const double best = BestSeconds(Clock::kWall, [&] {
    const BasinSurvey survey = SurveyAttractors(job);
    std::vector<uint16_t> id, steps;
    BasinRows(job, survey, 0, job.height, id, steps);
    total = 0;
    for (uint16_t s : steps) total += s;
  }, 3);
  const double henonHand = BestSeconds(Clock::kThreadCpu, 
      [] {
        double x = 0.1, y = 0.1;
        for (long k = 0; k < kSteps; ++k) {
          const double nx = y + 1 - 1.4 * x * x;
          y = 0.3 * x;
          x = nx;
        }
        gSink = x + y;
      },
      3) / double(kSteps);
  const unsigned cores = std::thread::hardware_concurrency();
  std::printf("basins   %8.3f s  1000x1000 on %u cores%s; %.1f hand-written steps' time a step "
              "(%.2e steps to arrive)\n",
              best, cores, best < 2 ? "  [under 2 s]" : "",
              best * cores / (double(total) * henonHand), double(total));
  return 0;
}
