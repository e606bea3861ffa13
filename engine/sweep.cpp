#include "engine/sweep.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "formula/stepper.h"
#include "model/extern.h"
#include "view/columnpixels.h"
#include "view/drawing.h"
#include "view/iterate.h"
#include "view/mapping.h"
#include "engine/pool.h"

namespace {

// The positions of count recorded values (a multiple of 8) and their rows
// trunc(x), and whether every one lies in the window (-1 < x < top: its row
// lies in the mask), without a branch per value: vector instructions of the
// processor where it has them, each element the scalar operations of the
// ticks' mapping (AxisPosition), so the same rows. A row outside the window is
// not used.
using PositionsFn = bool (*)(const double* v, uint32_t count, double lo, double span,
                             double size, double top, int32_t* row);

bool PositionsScalar(const double* v, uint32_t count, double lo, double span, double size,
                     double top, int32_t* row) {
  bool all = true;
  for (uint32_t i = 0; i < count; ++i) {
    const double x = size * ((v[i] - lo) / span);
    const bool in = x > -1.0 && x < top;
    row[i] = in ? static_cast<int32_t>(x) : 0;
    all = all && in;
  }
  return all;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) bool PositionsAvx2(const double* v, uint32_t count, double lo,
                                                   double span, double size, double top,
                                                   int32_t* row) {
  const __m256d vlo = _mm256_set1_pd(lo), vspan = _mm256_set1_pd(span),
                vsize = _mm256_set1_pd(size), below = _mm256_set1_pd(-1.0),
                vtop = _mm256_set1_pd(top);
  __m256d inside = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  for (uint32_t i = 0; i < count; i += 4) {
    const __m256d x =
        _mm256_mul_pd(vsize, _mm256_div_pd(_mm256_sub_pd(_mm256_loadu_pd(v + i), vlo), vspan));
    inside = _mm256_and_pd(inside, _mm256_and_pd(_mm256_cmp_pd(x, below, _CMP_GT_OQ),
                                                 _mm256_cmp_pd(x, vtop, _CMP_LT_OQ)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm256_cvttpd_epi32(x));
  }
  return _mm256_movemask_pd(inside) == 0xF;
}

__attribute__((target("avx512f"))) bool PositionsAvx512(const double* v, uint32_t count,
                                                        double lo, double span, double size,
                                                        double top, int32_t* row) {
  const __m512d vlo = _mm512_set1_pd(lo), vspan = _mm512_set1_pd(span),
                vsize = _mm512_set1_pd(size), below = _mm512_set1_pd(-1.0),
                vtop = _mm512_set1_pd(top);
  __mmask8 inside = 0xFF;
  for (uint32_t i = 0; i < count; i += 8) {
    const __m512d x =
        _mm512_mul_pd(vsize, _mm512_div_pd(_mm512_sub_pd(_mm512_loadu_pd(v + i), vlo), vspan));
    inside &= _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(x, below, _CMP_GT_OQ), x, vtop,
                                      _CMP_LT_OQ);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i),
                        _mm512_maskz_cvtt_roundpd_epi32(0xFF, x, _MM_FROUND_NO_EXC));
  }
  return inside == 0xFF;
}
#endif

// The instruction set of the lanes' machine code (and its cap) chooses.
PositionsFn ChoosePositions() {
#if defined(__x86_64__)
  switch (jit::LaneIsaHere()) {
    case jit::LaneIsa::kAvx512: return &PositionsAvx512;
    case jit::LaneIsa::kAvx2: return &PositionsAvx2;
    default: break;
  }
#endif
  return &PositionsScalar;
}

// The rows of the n (at most kMapPiece) recorded steps of a block of lanes,
// record[k * kLanes + l], into the pixels of lanes l < m (0 < m; lanes past m
// repeat lane m - 1): the window is tested once for the whole piece, and when every
// value lies in it, what is left is the byte stores. Otherwise each value takes
// the ticks' pixel test. The masks are held in locals, so that the byte stores
// do not make the compiler reload them. Out of line, so that its counters stay
// in registers.
constexpr uint32_t kMapPiece = 256;
__attribute__((noinline)) void MapLanes(ColumnPixels* pixels, int m, const double* record,
                                        uint32_t n, const representation& r, uint16_t rows) {
  const PositionsFn positions = ChoosePositions();
  const double lo = r.dVarMin, span = r.dVarMax - r.dVarMin;
  // AxisPixel's own range ends at 32768; no window, no mask.
  const double top = rows == 0 ? -1.0 : std::min(double(rows), 32768.0);
  // Lanes past m write lane m - 1's rows into its own mask again.
  uint8_t* masks[kLanes];
  for (int l = 0; l < kLanes; ++l) masks[l] = pixels[std::min(l, m - 1)].Mask();
  n = std::min(n, kMapPiece);
  alignas(64) int32_t row[kMapPiece * kLanes];
  if (positions(record, n * kLanes, lo, span, double(unsigned(rows)), top, row)) {
    for (uint32_t k = 0; k < n; ++k)
      for (int l = 0; l < kLanes; ++l) masks[l][row[k * kLanes + uint32_t(l)]] = 1;
    return;
  }
  for (uint32_t k = 0; k < n; ++k) {
    const double* v = record + size_t(k) * kLanes;
    for (int l = 0; l < m; ++l) {
      const double x = AxisPosition(v[l], lo, span, rows);
      if (x > -1.0 && x < top) {
        masks[l][static_cast<int>(x)] = 1;
      } else {
        int ypix;
        if (AxisPixel(x, ypix)) pixels[l].Add(ypix);
      }
    }
  }
}

}  // namespace

namespace {

bool Sweepable(const ViewState& v) {
  return v.wRun != uint16_t(kIdle) && v.wType == kViewBifurcation && v.wAttr < kMaxAttractors &&
         v.wWin < kMaxViews && Attractor[v.wAttr].lpVarConstList;
}

// Columns wProgress..end-1 on the pool, drawn in order; wProgress moves past the
// columns drawn. Whether all of them were.
bool SweepOnPool(ViewState& v, DC& dc, int end, unsigned threads,
                 const std::function<bool(unsigned)>& poll) {
  attraktor& a = Attractor[v.wAttr];
  const int first = v.wProgress;
  const int columns = end - first;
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
    const unsigned workers = std::min(PoolThreads(threads), blocks);
    const uint32_t uf = v.dwUF, recorded = v.dwNumPoints;
    const uint16_t width = v.widthpix;
    RunOnPool(workers, [&](unsigned) {
      Stepper st;  // this thread's own step state
      st.Load(source);
      constexpr uint32_t kPiece = kMapPiece;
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
        for (int l = 0; l < m; ++l) pixels[size_t(b + l)].Pack();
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
  return true;
}

}  // namespace

bool DrawWholeSweep(ViewState& v, DC& dc, unsigned threads,
                    const std::function<bool(unsigned)>& poll) {
  if (!Sweepable(v)) return false;
  if (v.wProgress >= v.widthpix) return true;
  // The pool's columns; the last one is a tick's.
  if (!SweepOnPool(v, dc, v.widthpix - 1, threads, poll)) return false;
  // The last column, leaving the attractor as a tick does (a long column takes
  // several ticks).
  while (v.wProgress < v.widthpix && v.wRun != uint16_t(kIdle)) DrawTick(v, dc);
  return v.wProgress >= v.widthpix;
}

bool DrawSweepBand(ViewState& v, DC& dc, uint16_t end, unsigned threads,
                   const std::function<bool(unsigned)>& poll) {
  if (!Sweepable(v)) return false;
  return SweepOnPool(v, dc, std::min<int>(end, v.widthpix), threads, poll);
}
