/*
 * Computes the map column by column on pool workers, then turns exponents into colours. Workers
 * claim columns from a shared counter, and each writes only its own column's stretch of the
 * output, so the values need no lock. MapScale must see the whole picture's values before
 * MapColour is called for its pixels.
 */
#include "engine/lyapmap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "view/iterate.h"
#include "engine/lyapunov.h"
#include "engine/pool.h"

double MapColumnValue(const LyapunovMapJob& m, int column) {
  representation r{};
  r.dConMin = m.min1;
  r.dConMax = m.max1;
  return BifuParameter(r, m.width, uint16_t(column));
}

double MapRowValue(const LyapunovMapJob& m, int row) {
  // With height 4 and a range of 0 to 1 the rows get 1, 0.75, 0.5 and 0.25; min2 itself is not
  // reached.
  return ((m.min2 - m.max2) / unsigned(m.height)) * row + m.max2;
}

bool LyapunovMapColumns(const LyapunovMapJob& m, int first, int last, std::vector<double>& out,
                        unsigned threads, const std::function<bool(int)>& poll) {
  first = std::max(first, 0);
  last = std::min(last, int(m.width));
  const int columns = std::max(last - first, 0);
  const int rows = m.height;
  // Pixels whose orbit fails are never written and so keep this NaN.
  out.assign(size_t(columns) * size_t(rows), std::numeric_limits<double>::quiet_NaN());
  if (columns == 0 || rows == 0) return true;
  std::atomic<int> next{0}, done{0};
  std::atomic<bool> stop{false};
  const unsigned workers = std::min(PoolThreads(threads), unsigned(columns));
  RunOnPool(
      workers,
      [&](unsigned) {
        TangentOrbit orbit;  // this worker's own step state
        orbit.Load(m.source, m.dt, 1);
        if (orbit.Count() == 0) return;
        for (int c; (c = next.fetch_add(1)) < columns;) {
          if (stop.load(std::memory_order_relaxed)) return;
          if (m.cell1 >= 0) orbit.SetCell(m.cell1, MapColumnValue(m, first + c));
          double* column = out.data() + size_t(c) * size_t(rows);
          for (int r = 0; r < rows; ++r) {
            if (m.cell2 >= 0) orbit.SetCell(m.cell2, MapRowValue(m, r));
            // Start comes after both constants are set and resets the orbit, so no pixel depends
            // on the one before it.
            orbit.Start(m.start);
            bool finite = orbit.Transient(m.transient);
            for (uint64_t k = 0; finite && k < m.steps; ++k) finite = orbit.Step();
            if (finite && m.steps > 0) column[r] = orbit.Exponents()[0];
          }
          done.fetch_add(1, std::memory_order_relaxed);
        }
      },
      [&] {
        if (poll && poll(done.load(std::memory_order_relaxed))) stop.store(true);
      });
  // A worker that leaves early, on a stop or an empty step, leaves done short of columns.
  return !stop.load() && done.load() == columns;
}

LyapunovScale MapScale(const std::vector<double>& values) {
  std::vector<double> neg, pos;
  for (double v : values) {
    if (std::isfinite(v) && v < 0) neg.push_back(-v);
    if (std::isfinite(v) && v > 0) pos.push_back(v);
  }
  auto percentile = [](std::vector<double>& v) {
    if (v.empty()) return 1.0;
    // Of 11 values k is 9, the second largest; a single value gives k = 0.
    const size_t k = size_t(double(v.size() - 1) * 0.98);
    std::nth_element(v.begin(), v.begin() + long(k), v.end());
    return v[k] > 0 ? v[k] : 1.0;
  };
  return {percentile(neg), percentile(pos)};
}

uint32_t MapColour(double e, const LyapunovScale& s) {
  auto channel = [](double f) { return uint32_t(std::lround(std::clamp(f, 0.0, 1.0) * 255)); };
  auto rgb = [&](double r, double g, double b) {
    return channel(r) << 16 | channel(g) << 8 | channel(b);
  };
  if (std::isnan(e)) return 0x000000;
  if (e <= 0) {
    const double t = std::min(-e / s.negative, 1.0);  // -infinity: 1
    return rgb(1 - t, 1 - t, 1);
  }
  const double t = std::min(e / s.positive, 1.0);
  // At a quarter of the scale this gives 0xFFFF80, at three quarters 0xFF8000.
  return t < 0.5 ? rgb(1, 1, 1 - 2 * t) : rgb(1, 2 - 2 * t, 0);
}
