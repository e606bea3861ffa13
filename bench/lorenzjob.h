// The benchmarks' Lorenz flow as a density job's system: s 10, r 28, b 8/3, by
// RK4 at h 0.01 from (1, 1, 20). The view and the run are the caller's.
#pragma once

#include <cstdint>

#include "engine/density.h"
#include "model/extern.h"
#include "support/attractor_builder.h"

inline void LorenzSystem(DensityJob& job) {
  const int w = BuildAttractor({"x'=s*(y-x)", "y'=x*(r-z)-y", "z'=x*y-b*z"},
                               {{'s', 10}, {'r', 28}, {'b', 8.0 / 3}});
  LockAttractor(uint16_t(w));
  CopySystem(Attractor[w], job);
  UnlockAttractor(uint16_t(w));
  job.integrator = Integrator::kRk4;
  job.dt = 0.01;
  job.start[0] = 1;
  job.start[1] = 1;
  job.start[2] = 20;
}
