// Density counting of a cheap map against the same counting written by hand in
// C++, measured in the same run: Henon (a 1.4, b 0.3) on an 800 x 800 picture,
// each step mapped to its cell and counted. The hand loops: one orbit, and eight
// orbits interleaved (independent chains, which the processor overlaps). The
// engine: one worker, 64 orbits (the default), and one orbit alone. Then Lorenz's
// line splats against its point splats, and a large picture's shared cells
// against a worker's own. Each figure
// is the best of several repetitions of the process's CPU time, which a busy
// machine's descheduling does not inflate. Last, colouring by a quantity
// (engine/colorby.h) against the plain density of the same run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include "bench/lorenzjob.h"
#include "bench/timing.h"
#include "model/extern.h"
#include "model/lifecycle.h"
#include "support/attractor_builder.h"
#include "view/iterate.h"
#include "engine/density.h"

namespace {

volatile uint64_t gSink;
constexpr int kSize = 800;
constexpr double kLo = -1.5, kHi = 1.5;
constexpr uint64_t kSteps = 20000000;

inline int CellOf(double x, int n) {
  return x >= 0.0 && x < double(n) ? static_cast<int>(x) : -1;
}

template <int kOrbits>
uint64_t Hand() {
  std::vector<uint32_t> cells(size_t(kSize) * kSize);
  double x[kOrbits], y[kOrbits];
  for (int o = 0; o < kOrbits; ++o) x[o] = y[o] = 0.1 + 1e-9 * o;
  const double span = kHi - kLo;
  for (uint64_t k = 0; k < kSteps / kOrbits; ++k)
    for (int o = 0; o < kOrbits; ++o) {
      const double nx = 1 - 1.4 * x[o] * x[o] + y[o];
      y[o] = 0.3 * x[o];
      x[o] = nx;
      const int cx = CellOf(kSize * ((x[o] - kLo) / span), kSize);
      const int cy = CellOf(kSize * ((y[o] - kLo) / span), kSize);
      if (cx >= 0 && cy >= 0) ++cells[size_t(cy) * kSize + size_t(cx)];
    }
  uint64_t sum = 0;
  for (uint32_t c : cells) sum += c;
  return sum;
}

DensityJob HenonJob(uint32_t orbits) {
  const int w = BuildAttractor({"x=1-a*x^2+y", "y=b*x"}, {{'a', 1.4}, {'b', 0.3}});
  attraktor& a = Attractor[w];
  DensityJob job;
  LockAttractor(uint16_t(w));
  CopySystem(a, job);
  UnlockAttractor(uint16_t(w));
  job.start[0] = job.start[1] = 0.1;
  job.type = kView2D;
  job.xLo = job.yLo = kLo;
  job.xHi = job.yHi = kHi;
  job.width = job.height = kSize;
  job.cellsWide = job.cellsHigh = kSize;
  job.orbits = orbits;
  job.transient = 1000;
  job.stepsPerTask = kSteps / orbits;
  job.firstTask = 0;
  job.endTask = orbits;
  job.threads = 1;
  return job;
}

// Lorenz by RK4 at h 0.01 seen from above (x, y on [-25, 25] x [-30, 30]),
// its steps a few cells long: points or line splats.
DensityJob LorenzJob(bool lines) {
  DensityJob job = HenonJob(kDefaultDensityOrbits);
  LorenzSystem(job);
  job.xLo = -25;
  job.xHi = 25;
  job.yLo = -30;
  job.yHi = 30;
  job.stepsPerTask = kSteps / 4 / job.orbits;
  job.lines = lines;
  return job;
}

// The job coloured by `by` (its fixed point any: the cost is the same).
DensityJob Coloured(DensityJob job, ColorBy by) {
  job.colorBy = by;
  job.colorCoord = 0;
  job.valueScale = RangeScale(-2, 2);
  return job;
}

uint64_t Engine(const DensityJob& job) {
  DensityEngine engine;
  engine.Start(job);
  engine.Wait();
  return engine.StepsDone();
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 5;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--repeats=", 10) == 0) repeats = std::max(1, std::atoi(argv[i] + 10));
  InitAlleFormeln();
  ResetSettings();
  const DensityJob many = HenonJob(kDefaultDensityOrbits), one = HenonJob(1);
  const double t1 = BestSeconds(Clock::kProcessCpu, [] { gSink = Hand<1>(); }, repeats);
  const double t8 = BestSeconds(Clock::kProcessCpu, [] { gSink = Hand<8>(); }, repeats);
  const double e64 = BestSeconds(Clock::kProcessCpu, [&] { gSink = Engine(many); }, repeats);
  const double e1 = BestSeconds(Clock::kProcessCpu, [&] { gSink = Engine(one); }, repeats);
  const double n = double(kSteps);
  std::printf("Henon density, %dx%d, %llu steps, one thread (ns a step; against the interleaved hand loop)\n",
              kSize, kSize, static_cast<unsigned long long>(kSteps));
  std::printf("  hand loop, 8 orbits   %6.2f ns  1.00x\n", 1e9 * t8 / n);
  std::printf("  hand loop, 1 orbit    %6.2f ns  %5.2fx\n", 1e9 * t1 / n, t1 / t8);
  std::printf("  engine, %2u orbits     %6.2f ns  %5.2fx\n", kDefaultDensityOrbits, 1e9 * e64 / n, e64 / t8);
  std::printf("  engine, 1 orbit       %6.2f ns  %5.2fx (%.2fx the one-orbit hand loop)\n", 1e9 * e1 / n,
              e1 / t8, e1 / t1);
  const DensityJob lorenzPoints = LorenzJob(false), lorenzLines = LorenzJob(true);
  const double lp = BestSeconds(Clock::kProcessCpu, [&] { gSink = Engine(lorenzPoints); }, repeats);
  const double ll = BestSeconds(Clock::kProcessCpu, [&] { gSink = Engine(lorenzLines); }, repeats);
  const double nl = double(lorenzPoints.stepsPerTask * lorenzPoints.orbits);
  std::printf("Lorenz density (RK4, h 0.01), %dx%d, one thread (ns a step; against points)\n", kSize,
              kSize);
  std::printf("  point splats          %6.2f ns  1.00x\n", 1e9 * lp / nl);
  std::printf("  line splats           %6.2f ns  %5.2fx\n", 1e9 * ll / nl, ll / lp);
  // A large picture's cells: the worker's own against shared ones (the hits
  // handed over a band at a time), the same Henon on 4000 x 4000 cells.
  DensityJob own = HenonJob(kDefaultDensityOrbits);
  own.width = own.height = 4000;
  own.cellsWide = own.cellsHigh = 4000;
  DensityJob shared = own;
  shared.sharedCells = true;
  const double to = BestSeconds(Clock::kProcessCpu, [&] { gSink = Engine(own); }, repeats);
  const double ts = BestSeconds(Clock::kProcessCpu, [&] { gSink = Engine(shared); }, repeats);
  std::printf("Henon density, 4000x4000, one thread (ns a step; against the worker's own cells)\n");
  std::printf("  own cells             %6.2f ns  1.00x\n", 1e9 * to / n);
  std::printf("  shared cells          %6.2f ns  %5.2fx\n", 1e9 * ts / n, ts / to);
  const struct {
    const char* name;
    ColorBy by;
  } quantities[] = {{"speed", ColorBy::kSpeed},
                    {"direction", ColorBy::kDirection},
                    {"age", ColorBy::kAge},
                    {"x", ColorBy::kCoord}};
  std::printf("Colour by, one thread (ns a step; against the plain density of the same run)\n");
  for (const auto& q : quantities) {
    const DensityJob henon = Coloured(many, q.by), lorenz = Coloured(lorenzLines, q.by);
    const double h = BestSeconds(Clock::kProcessCpu, [&] { gSink = Engine(henon); }, repeats);
    const double l = BestSeconds(Clock::kProcessCpu, [&] { gSink = Engine(lorenz); }, repeats);
    std::printf("  %-10s Henon points %6.2f ns  %5.2fx   Lorenz lines %6.2f ns  %5.2fx\n", q.name,
                1e9 * h / n, h / e64, 1e9 * l / nl, l / ll);
  }
  return 0;
}
