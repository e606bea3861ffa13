// Line splats: a step's segment laid into density cells, anti-aliased and
// weighted by its length, so that the cells measure how much of the path
// (not how much of the time) passed through each. A slow stretch of a flow,
// many short steps, then weighs as much as a fast one of the same length.
// Weighted by time instead, every step weighs the same, however long: where the
// flow lingers comes out brighter.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// Weight of one cell's length of segment: the cells hold fixed-point lengths
// in these units, whole numbers that add and merge like point counts. Weighted
// by time, a whole step is one unit's worth.
inline constexpr uint32_t kLineUnit = 256;
// The most one segment adds to a single cell (in units), however long it is.
inline constexpr uint32_t kLineCellBound = 2 * kLineUnit;

// What a segment's units measure.
enum class SplatWeight : uint8_t {
  kLength,  // kLineUnit a cell's length of path
  kTime,    // kLineUnit a step, spread over its cells by length
};

// Lays the segment from (x0, y0) to (x1, y1), in cell coordinates (cell (i, j)
// covers [i, i+1) x [j, j+1)), into the W x H cells (row-major): a cell a
// step along its longer axis, each step's length split between the two cells
// across it whose centres it lies between. The part outside the cells, and a
// segment with an end that is not finite, add nothing. Returns the units
// added: by length kLineUnit times the length inside the cells, by time
// kLineUnit times the share of the segment inside them, rounded to a whole
// unit; a segment of no length (the step stayed put) gives its cell kLineUnit by
// time, nothing by length.
uint64_t SplatSegment(uint32_t* cells, int W, int H, double x0, double y0, double x1,
                      double y1, SplatWeight weight = SplatWeight::kLength);

// The same into any sink with add(size_t cell, uint32_t units), for counting
// that does not go straight into a worker's own cells. Inline, so that the
// plain cells' sink costs nothing.
template <class Sink>
uint64_t SplatSegmentInto(Sink& add, int W, int H, double x0, double y0, double x1, double y1,
                          SplatWeight weight = SplatWeight::kLength);

// ---- how ----

namespace splat_detail {

// Clips the segment p + t d, t in [t0, t1], to lo <= p + t d <= hi on one axis.
inline bool ClipAxis(double p, double d, double lo, double hi, double& t0, double& t1) {
  if (d == 0) return p >= lo && p <= hi;
  double a = (lo - p) / d, b = (hi - p) / d;
  if (a > b) std::swap(a, b);
  t0 = std::max(t0, a);
  t1 = std::min(t1, b);
  return t0 <= t1;
}

// floor(q) for the cell coordinates here (finite, well within 64 bits), without
// a library call.
inline double Floor(double q) {
  const double t = double(int64_t(q));
  return t > q ? t - 1 : t;
}

}  // namespace splat_detail

template <class Sink>
uint64_t SplatSegmentInto(Sink& add, int W, int H, double x0, double y0, double x1, double y1,
                          SplatWeight weight) {
  using splat_detail::ClipAxis;
  const double dx = x1 - x0, dy = y1 - y0;
  double t0 = 0, t1 = 1;
  // Most segments lie wholly on the cells, where clipping changes nothing
  // (t stays [0, 1]: rounding is monotonic), so it is skipped; the test fails
  // for an end that is not a number.
  const bool inside = x0 >= 0 && x0 <= W && x1 >= 0 && x1 <= W && y0 >= 0 && y0 <= H &&
                      y1 >= 0 && y1 <= H;
  if (!inside) {
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)))
      return 0;
    // Only what lies on the cells counts.
    if (!ClipAxis(x0, dx, 0, W, t0, t1) || !ClipAxis(y0, dy, 0, H, t0, t1)) return 0;
  }
  const bool byTime = weight == SplatWeight::kTime;
  const double len = std::sqrt(dx * dx + dy * dy) * (t1 - t0);
  if (!(len > 0)) {
    // A step that stayed put spent its time in its cell.
    if (!byTime || !inside || x0 >= W || y0 >= H) return 0;
    add(size_t(int(y0)) * size_t(W) + size_t(int(x0)), kLineUnit);
    return kLineUnit;
  }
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
  // The segment's whole weight, rounded once; each cell takes the difference of
  // the rounded-down running totals at its two ends, so the cells add up to it
  // exactly and no cell's rounding waits on the one before.
  const uint32_t units = uint32_t(kLineUnit * (byTime ? t1 - t0 : len) + 0.5);
  if (units == 0) return 0;
  const int N = acrossX ? W : H, M = acrossX ? H : W;
  const size_t strideP = acrossX ? 1 : size_t(W), strideQ = acrossX ? size_t(W) : 1;
  const int i0 = std::clamp(int(p0), 0, N - 1), i1 = std::clamp(int(p1), 0, N - 1);
  // The weight w of major cell i, centred at q across it, split between the two
  // cells across whose centres q lies (folded inwards at the edge).
  auto put = [&](int i, double q, uint32_t w) {
    const double fq = splat_detail::Floor(q);
    const int j = int(fq);
    const uint32_t w1 = uint32_t(w * (q - fq) + 0.5);
    const size_t c = size_t(i) * strideP;
    add(c + size_t(std::clamp(j, 0, M - 1)) * strideQ, w - w1);
    add(c + size_t(std::clamp(j + 1, 0, M - 1)) * strideQ, w1);
  };
  if (i0 == i1) {  // the common short step: one cell along
    put(i0, 0.5 * (q0 + q1) - 0.5, units);
    return units;
  }
  const double slope = (q1 - q0) / dp, unitsPerP = units / dp;
  const double first = double(i0 + 1);
  const uint32_t head = uint32_t(std::min(double(units), (first - p0) * unitsPerP));
  put(i0, q0 + (0.5 * (p0 + first) - p0) * slope - 0.5, head);
  uint32_t before = head;  // the running total so far
  if (i1 - i0 >= 2) {
    // Whole cells between (so dp > 1 and the steps below are small): the running
    // total and the centre across in 32.32 fixed point, a cell a step.
    constexpr double kOne = 4294967296.0;
    const uint64_t total0 = uint64_t((first + 1 - p0) * unitsPerP * kOne);
    const uint64_t totalStep = uint64_t(unitsPerP * kOne + 0.5);
    using splat_detail::Floor;
    const int64_t q0fix = int64_t(Floor((q0 + (first + 0.5 - p0) * slope - 0.5) * kOne + 0.5));
    const int64_t qStep = int64_t(Floor(slope * kOne + 0.5));
    // Whether every centre lies a cell clear of the edges across, so that no
    // cell of the run needs folding.
    const bool clear = std::min(q0, q1) >= 1 && std::max(q0, q1) + 1 < M;
    uint64_t total = total0;
    int64_t qf = q0fix;
    size_t c = size_t(i0 + 1) * strideP;
    for (int i = i0 + 1; i < i1; ++i, total += totalStep, qf += qStep, c += strideP) {
      const uint32_t upTo = uint32_t(std::min<uint64_t>(units, total >> 32));
      const uint32_t w = upTo - before;
      before = upTo;
      const int64_t j = qf >> 32;  // floor: an arithmetic shift
      const uint32_t w1 = uint32_t((uint64_t(w) * uint32_t(qf) + (uint64_t(1) << 31)) >> 32);
      if (clear) {
        add(c + size_t(j) * strideQ, w - w1);
        add(c + size_t(j + 1) * strideQ, w1);
      } else {
        add(c + size_t(std::clamp<int64_t>(j, 0, M - 1)) * strideQ, w - w1);
        add(c + size_t(std::clamp<int64_t>(j + 1, 0, M - 1)) * strideQ, w1);
      }
    }
  }
  const double last = double(i1);
  put(i1, q0 + (0.5 * (last + p1) - p0) * slope - 0.5, units - before);
  return units;
}
