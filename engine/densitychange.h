// Whether a density run still counts what its view shows: a live density window
// makes a job of its view now and then and starts again when it differs.
#pragma once

#include "engine/density.h"

// True when the two jobs count the same cells with the same steps: formulas,
// constants and numbers (not the variables' passing values), start points, step,
// mapping (region, 3D projection, axes, swept constant, transient), cells and splat, all
// bit for bit. The work's division (orbits, threads, budget) is left out.
bool SameDensityWork(const DensityJob& a, const DensityJob& b);
