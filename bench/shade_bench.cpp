// A 3D density with depth and light against the plain one, measured in the same
// run: Lorenz by RK4 at h 0.01 in the standard 3D view, 800 x 800, line splats,
// on one worker, from the start of the run to the picture (counts, and for the
// shaded one its depth layer, summed; tone-mapped, and shaded solid or by
// depth). Each figure is the best of several repetitions of the process's CPU
// time. The target: solid at most 1.3x plain.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/lorenzjob.h"
#include "bench/timing.h"
#include "engine/density.h"
#include "engine/shade.h"
#include "model/extern.h"
#include "model/lifecycle.h"
#include "support/attractor_builder.h"
#include "view/3d.h"
#include "view/iterate.h"

namespace {

volatile uint64_t gSink;
constexpr int kSize = 800;
constexpr uint64_t kSteps = 8000000;

DensityJob LorenzJob(bool depth) {
  DensityJob job;
  LorenzSystem(job);
  // The standard view turned a little about x, so that the depth varies across
  // the wings, its zoom filling the picture.
  three t{};
  RESET3DCONTEXT(&t, 4);
  ROTATION(&t, 'x', 0.6);
  ZOOM(&t, 1.3);
  TRANSLATION(&t, 0, 150, 0);
  PREPAREDRAWING(&t);
  std::memcpy(job.projection, t.PMatrix, sizeof job.projection);
  job.type = kView3D;
  job.coordX = 0;
  job.coordY = 1;
  job.coordZ = 2;
  job.width = job.height = kSize;
  job.cellsWide = job.cellsHigh = kSize;
  job.supersample = 1;
  job.orbits = kDefaultDensityOrbits;
  job.transient = 1000;
  job.stepsPerTask = kSteps / job.orbits;
  job.firstTask = 0;
  job.endTask = job.orbits;
  job.threads = 1;
  job.lines = true;
  job.depth = depth;
  return job;
}

// The run to its picture.
uint64_t Picture(const DensityJob& job, DensityShade shade, std::vector<uint32_t>& pixels) {
  DensityEngine engine;
  engine.Start(job);
  engine.Wait();
  std::vector<uint64_t> counts;
  engine.Snapshot(counts);
  DepthLayer depth;
  if (shade != DensityShade::kNone) engine.SnapshotDepth(depth);
  ShadeDensity(counts.data(), depth, kSize, kSize, 1, ToneSettings{}, shade, pixels.data(), kSize);
  return engine.StepsDone() + pixels[kSize * kSize / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 3;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--repeats=", 10) == 0) repeats = std::max(1, std::atoi(argv[i] + 10));
  InitAlleFormeln();
  ResetSettings();
  const DensityJob plain = LorenzJob(false), deep = LorenzJob(true);
  std::vector<uint32_t> pixels(size_t(kSize) * kSize);
  const double tp = BestSeconds(Clock::kProcessCpu, [&] { gSink = Picture(plain, DensityShade::kNone, pixels); }, repeats);
  const double ts = BestSeconds(Clock::kProcessCpu, [&] { gSink = Picture(deep, DensityShade::kSolid, pixels); }, repeats);
  const double td = BestSeconds(Clock::kProcessCpu, [&] { gSink = Picture(deep, DensityShade::kDepth, pixels); }, repeats);
  const double n = double(plain.stepsPerTask * plain.orbits);
  std::printf("Lorenz 3D density (RK4, h 0.01, line splats), %dx%d, one thread, run to picture\n"
              "(ns a step; against the plain density; target: solid at most 1.30x)\n",
              kSize, kSize);
  std::printf("  plain                 %6.2f ns  1.00x\n", 1e9 * tp / n);
  std::printf("  --shade depth         %6.2f ns  %5.2fx\n", 1e9 * td / n, td / tp);
  std::printf("  --shade solid         %6.2f ns  %5.2fx\n", 1e9 * ts / n, ts / tp);
  return 0;
}
