#include "engine/splat.h"

#include <algorithm>
#include <cmath>

namespace {

// Clips the segment p + t d, t in [t0, t1], to lo <= p + t d <= hi on one axis.
bool ClipAxis(double p, double d, double lo, double hi, double& t0, double& t1) {
  if (d == 0) return p >= lo && p <= hi;
  double a = (lo - p) / d, b = (hi - p) / d;
  if (a > b) std::swap(a, b);
  t0 = std::max(t0, a);
  t1 = std::min(t1, b);
  return t0 <= t1;
}

// The segment's units, cell by cell, handed to add(cell index, units).
template <class Add>
uint64_t Lay(int W, int H, double x0, double y0, double x1, double y1, Add&& add) {
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)))
    return 0;
  const double dx = x1 - x0, dy = y1 - y0;
  double t0 = 0, t1 = 1;
  // Only what lies on the cells counts.
  if (!ClipAxis(x0, dx, 0, W, t0, t1) || !ClipAxis(y0, dy, 0, H, t0, t1)) return 0;
  const double len = std::sqrt(dx * dx + dy * dy) * (t1 - t0);
  if (!(len > 0)) return 0;
  // Along the major axis p, a cell a step (Wu's way): each takes the length of
  // the segment over it, split between the two cells across whose centres
  // its middle lies between.
  const bool acrossX = std::fabs(dx) >= std::fabs(dy);
  double p0 = acrossX ? x0 + t0 * dx : y0 + t0 * dy, p1 = acrossX ? x0 + t1 * dx : y0 + t1 * dy;
  double q0 = acrossX ? y0 + t0 * dy : x0 + t0 * dx, q1 = acrossX ? y0 + t1 * dy : x0 + t1 * dx;
  if (p1 < p0) {
    std::swap(p0, p1);
    std::swap(q0, q1);
  }
  const double dp = p1 - p0;
  if (!(dp > 0)) return 0;
  const int N = acrossX ? W : H, M = acrossX ? H : W;
  const size_t strideP = acrossX ? 1 : size_t(W), strideQ = acrossX ? size_t(W) : 1;
  const double slope = (q1 - q0) / dp, unitsPerP = kLineUnit * len / dp;
  const int i0 = std::clamp(int(p0), 0, N - 1), i1 = std::clamp(int(p1), 0, N - 1);
  double carry = 0;  // the rounding of each cell's units, passed on, not piled up
  uint64_t added = 0;
  for (int i = i0; i <= i1; ++i) {
    const double lo = std::max(p0, double(i)), hi = std::min(p1, double(i + 1));
    const double over = hi - lo;
    if (!(over > 0)) continue;
    const double q = q0 + (0.5 * (lo + hi) - p0) * slope - 0.5;
    const double fq = std::floor(q);
    int j = int(fq);
    carry += unitsPerP * over;
    const uint32_t w = uint32_t(carry);
    carry -= w;
    const uint32_t w1 = uint32_t(w * (q - fq) + 0.5), w0 = w - w1;
    const size_t c = size_t(i) * strideP;
    if (j >= 0 && j + 1 < M) {
      add(c + size_t(j) * strideQ, w0);
      add(c + size_t(j + 1) * strideQ, w1);
    } else {
      // By the edge the outer share folds into the cell within, so the whole
      // length stays on the picture.
      add(c + size_t(std::clamp(j, 0, M - 1)) * strideQ, w0);
      add(c + size_t(std::clamp(j + 1, 0, M - 1)) * strideQ, w1);
    }
    added += w;
  }
  return added;
}

}  // namespace

uint64_t SplatSegment(uint32_t* cells, int W, int H, double x0, double y0, double x1,
                      double y1) {
  return Lay(W, H, x0, y0, x1, y1, [cells](size_t c, uint32_t w) { cells[c] += w; });
}

uint64_t SplatSegmentValues(uint32_t* cells, uint64_t* values, int layers, const int64_t* q,
                            int W, int H, double x0, double y0, double x1, double y1) {
  const size_t n = size_t(W) * size_t(H);
  return Lay(W, H, x0, y0, x1, y1, [&](size_t c, uint32_t w) {
    cells[c] += w;
    for (int k = 0; k < layers; ++k) values[size_t(k) * n + c] += uint64_t(w) * uint64_t(q[k]);
  });
}
