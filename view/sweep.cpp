#include "view/sweep.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "formula/stepper.h"
#include "model/extern.h"
#include "view/columnpixels.h"
#include "view/drawing.h"
#include "view/iterate.h"
#include "view/mapping.h"

namespace {

std::function<void(unsigned)>& ThreadStartHook() {
  static std::function<void(unsigned)> hook;
  return hook;
}

// Threads that live as long as the program and take one job at a time: starting
// threads is slow here, and a render may sweep several views.
class Pool {
 public:
  static Pool& Shared() {
    static Pool pool;
    return pool;
  }
  // Runs job(worker) on n workers at once and waits for all of them, calling
  // poll (if any) at once and every 50 ms meanwhile. When the system gives fewer
  // threads than n (a process or container limit), the job runs on those it gave;
  // with none at all, on the calling thread, polled only at its start.
  void Run(unsigned n, const std::function<void(unsigned)>& job,
           const std::function<void()>& poll) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (threads_.size() < n && !refused_) {
      const unsigned index = unsigned(threads_.size());
      try {
        if (ThreadStartHook()) ThreadStartHook()(index);
        threads_.emplace_back([this, index] { Work(index); });
      } catch (const std::system_error&) {
        refused_ = true;  // asked again on the next run
      }
    }
    refused_ = false;
    n = std::min(n, unsigned(threads_.size()));
    if (n == 0) {
      lock.unlock();
      if (poll) poll();
      job(0);
      return;
    }
    job_ = &job;
    active_ = n;
    pending_ = n;
    ++generation_;
    wake_.notify_all();
    // A poll right away, then every 50 ms until the workers are done.
    for (bool first = true; first || !done_.wait_for(lock, std::chrono::milliseconds(50),
                                                     [this] { return pending_ == 0; });
         first = false)
      if (poll) {
        lock.unlock();
        poll();
        lock.lock();
      }
    job_ = nullptr;
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  void Work(unsigned index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      if (index >= active_) continue;
      const std::function<void(unsigned)>* job = job_;
      lock.unlock();
      (*job)(index);
      lock.lock();
      if (--pending_ == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(unsigned)>* job_ = nullptr;
  uint64_t generation_ = 0;
  unsigned active_ = 0, pending_ = 0;
  bool stop_ = false;
  bool refused_ = false;
};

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

void SetSweepThreadStartHook(std::function<void(unsigned)> hook) {
  ThreadStartHook() = std::move(hook);
}

unsigned SweepThreads(unsigned threads) {
  if (threads) return threads;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores ? cores : 1;
}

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
    Pool::Shared().Run(workers, [&](unsigned) {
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
  // The last column, leaving the attractor as a tick does (a long column takes
  // several ticks).
  while (v.wProgress < v.widthpix && v.wRun != uint16_t(kIdle)) DrawTick(v, dc);
  return v.wProgress >= v.widthpix;
}
