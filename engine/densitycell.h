// The cell of a point in a density job's cells, by the job's mapping as the
// workers count it (engine/density.h: a 2D view's floor of W*S times the share
// of the region, a 3D view's projection about the picture's centre times S), for
// code that counts points of its own into a job's cells (a flow's section).
#pragma once

#include <cstdint>

#include "engine/density.h"
#include "view/mapping.h"

// The row-major index of the cell of point p (all its coordinates), or -1 where
// it counts nowhere: outside the cells, not finite, behind the 3D eye.
inline int64_t DensityCellOf(const DensityJob& j, const double* p) {
  const double S = j.supersample;
  double u, v;
  if (j.type == kView3D) {
    double dx, dy;
    if (!ProjectOffset(j.projection, p[j.coordX], p[j.coordY], p[j.coordZ], dx, dy)) return -1;
    u = S * (j.width / 2) + S * dx;
    v = S * (j.height / 2) + S * dy;
  } else {
    u = j.cellsWide * ((p[j.coordX] - j.xLo) / (j.xHi - j.xLo));
    v = j.cellsHigh * ((p[j.coordY] - j.yLo) / (j.yHi - j.yLo));
  }
  if (!(u >= 0.0 && u < double(j.cellsWide) && v >= 0.0 && v < double(j.cellsHigh))) return -1;
  return int64_t(v) * j.cellsWide + int64_t(u);
}
