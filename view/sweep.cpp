#include "view/sweep.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "formula/stepper.h"
#include "model/extern.h"
#include "view/columnpixels.h"
#include "view/drawing.h"
#include "view/iterate.h"
#include "view/mapping.h"
#include "view/pool.h"

namespace {

// The rows of the n recorded steps of a block of lanes, record[k * kLanes + l],
// into the pixels of lanes l < m: the positions of all lanes at once (a loop the
// compiler vectorizes), then the pixels one by one. A position in the window
// (-1 < x < rows: its row trunc(x) lies in the mask) is set in the mask directly;
// any other goes through the pixel test of the ticks' mapping. The masks are held
// in locals, so that the byte stores do not make the compiler reload them. Out of
// line, so that its counters stay in registers.
__attribute__((noinline)) void MapLanes(ColumnPixels* pixels, int m, const double* record,
                                        uint32_t n, const representation& r, uint16_t rows) {
  const double lo = r.dVarMin, span = r.dVarMax - r.dVarMin;
  // AxisPixel's own range ends at 32768; no window, no mask.
  const double top = rows == 0 ? -1.0 : std::min(double(rows), 32768.0);
  uint8_t* masks[kLanes];
  for (int l = 0; l < m; ++l) masks[l] = pixels[l].Mask();
  for (uint32_t k = 0; k < n; ++k) {
    const double* v = record + size_t(k) * kLanes;
    double x[kLanes];
    for (int l = 0; l < kLanes; ++l) x[l] = AxisPosition(v[l], lo, span, rows);
    // Lanes past m repeat lane m - 1, so the test of all 16 at once is theirs too.
    bool inside = true;
    for (int l = 0; l < kLanes; ++l) inside &= x[l] > -1.0 && x[l] < top;
    if (inside) {
      int row[kLanes];
      for (int l = 0; l < kLanes; ++l) row[l] = static_cast<int>(x[l]);
      for (int l = 0; l < m; ++l) masks[l][row[l]] = 1;
      continue;
    }
    for (int l = 0; l < m; ++l) {
      if (x[l] > -1.0 && x[l] < top) {
        masks[l][static_cast<int>(x[l])] = 1;
      } else {
        int ypix;
        if (AxisPixel(x[l], ypix)) pixels[l].Add(ypix);
      }
    }
  }
}

}  // namespace

void SetSweepThreadStartHook(std::function<void(unsigned)> hook) {
  SetPoolThreadStartHook(std::move(hook));
}

unsigned SweepThreads(unsigned threads) { return PoolThreads(threads); }

bool DrawWholeSweep(ViewState& v, DC& dc, unsigned threads,
                    const std::function<bool(unsigned)>& poll) {
  if (v.wRun == uint16_t(kIdle) || v.wType != kViewBifurcation || v.wAttr >= kMaxAttractors ||
      v.wWin >= kMaxViews)
    return false;
  attraktor& a = Attractor[v.wAttr];
  if (!a.lpVarConstList) return false;
  if (v.wProgress >= v.widthpix) return true;
  const int first = v.wProgress, last = v.widthpix - 1;
  const int columns = last - first;  // the pool's; the last one is a tick's
  if (columns > 0) {
    const StepSource source = AttractorSource(a);
    const int laneCell =
        v.wCon >= 'a' && v.wCon <= 'z' && v.wWin < kViewArrays ? v.wCon - 'a' : -1;
    const representation r = a.repr[v.wWin];
    const int dim = CoordCount(a), coor = Coord(v.wCoor1);
    const int rows = v.heightpix;
    const double dt = dIteration;
    // Every column starts from start point 0; a coordinate beyond the formulas
    // keeps what the row holds.
    double start[kCoords];
    for (int i = 0; i < kCoords; ++i) start[i] = i < dim ? a.dStart[i] : a.dPoint[i];
    std::vector<ColumnPixels> pixels(static_cast<size_t>(columns));
    std::atomic<int> next{0}, done{0}, unfinished{columns};
    std::atomic<bool> stop{false};
    const unsigned blocks = unsigned((columns + kLanes - 1) / kLanes);
    const unsigned workers = std::min(SweepThreads(threads), blocks);
    const uint32_t uf = v.dwUF, recorded = v.dwNumPoints;
    const uint16_t width = v.widthpix;
    RunOnPool(workers, [&](unsigned) {
      Stepper st;  // this thread's own step state
      st.Load(source);
      constexpr uint32_t kPiece = 256;
      std::vector<double> record(size_t(kPiece) * kLanes);
      for (;;) {
        if (stop.load(std::memory_order_relaxed)) return;
        const int b = next.fetch_add(kLanes);
        if (b >= columns) return;
        const int m = std::min(kLanes, columns - b);
        double k[kLanes], points[kCoords * kLanes];
        for (int l = 0; l < kLanes; ++l) {
          // Lanes past the end repeat the block's last column.
          k[l] = BifuParameter(r, width, uint16_t(first + b + std::min(l, m - 1)));
          for (int i = 0; i < kCoords; ++i) points[i * kLanes + l] = start[i];
        }
        for (int l = 0; l < m; ++l) pixels[size_t(b + l)].Reset(rows);
        // In pieces, so that a stop does not wait for a column of 2^33 steps.
        constexpr uint32_t kTransientPiece = 1u << 16;
        bool abandoned = false;
        for (uint32_t step = 0; step < uf && !abandoned; step += kTransientPiece) {
          st.RunLanes(points, dt, std::min(kTransientPiece, uf - step), nullptr, coor, laneCell, k);
          abandoned = stop.load(std::memory_order_relaxed);
        }
        for (uint32_t step = 0; step < recorded && !abandoned; step += kPiece) {
          const uint32_t n = std::min(kPiece, recorded - step);
          st.RunLanes(points, dt, n, record.data(), coor, laneCell, k);
          MapLanes(&pixels[size_t(b)], m, record.data(), n, r, uint16_t(rows));
          abandoned = (step & 0xFFFF) == 0 && stop.load(std::memory_order_relaxed);
        }
        if (abandoned) {
          // The ticks compute this block again; the prefix ends before it.
          int seen = unfinished.load();
          while (b < seen && !unfinished.compare_exchange_weak(seen, b)) {
          }
          return;
        }
        done.fetch_add(m, std::memory_order_relaxed);
      }
    }, [&] {
      if (poll && poll(unsigned(first + done.load(std::memory_order_relaxed))))
        stop.store(true, std::memory_order_relaxed);
    });
    // Every block below `next` was taken, and all but the abandoned ones finished:
    // the columns before the first abandoned block are a prefix.
    const int drawn = std::min({next.load(), columns, unfinished.load()});
    for (int c = 0; c < drawn; ++c) pixels[size_t(c)].Draw(dc, first + c, kBifuColor);
    v.wProgress = uint16_t(first + drawn);
    if (drawn < columns) return false;
  }
  // The last column, leaving the attractor as a tick does (a long column takes
  // several ticks).
  while (v.wProgress < v.widthpix && v.wRun != uint16_t(kIdle)) DrawTick(v, dc);
  return v.wProgress >= v.widthpix;
}
