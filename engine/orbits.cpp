#include "engine/orbits.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <system_error>
#include <thread>
#include <vector>

#include "formula/stepper.h"
#include "model/extern.h"
#include "view/drawing.h"
#include "view/iterate.h"
#include "view/mapping.h"
#include "engine/pool.h"

namespace {

// Steps of every orbit in one piece, and the pieces in hand at once: the
// workers run up to kSlots pieces ahead of the drawing, so that a thread the
// host takes away for a while does not stall the others at every piece.
constexpr uint32_t kOrbitPiece = 8192;
constexpr uint32_t kSlots = 4;
// No pixel: the point mapped to none.
constexpr int kNoPixel = INT_MIN;

// One piece in hand: the pixels of every orbit's steps and, for a run stopped
// after it, each orbit's point before its last step.
struct Slot {
  std::vector<DC::Pixel> pixels;  // [s * kOrbitPiece + k]
  std::vector<double> points;     // unmapped: [(s * kOrbitPiece + k) * n + i]
  std::vector<double> before;     // [s * kCoords + i]
};

}  // namespace

bool DrawWholeOrbits(ViewState& v, DC& dc, unsigned threads, const std::function<bool()>& poll) {
  if (v.wRun == uint16_t(kIdle) || (v.wType != kView2D && v.wType != kView3D) ||
      v.wAttr >= kMaxAttractors || v.wWin >= kMaxViews || v.wMode == kModeLines ||
      v.wMode == kModePolygons)
    return false;
  attraktor& a = Attractor[v.wAttr];
  if (!a.lpVarConstList) return false;
  // The first tick prepares the run (the orbits' start, a 3D view's drawing, its
  // axes and cube) as it always does.
  if (v.dwActPoint == 0 && DrawTick(v, dc)) return true;
  if (v.dwActPoint >= v.dwNumPoints) return true;
  const LPTHREE three = a.repr[v.wWin].lpThree;
  if (v.wType == kView3D && !three) return false;
  const representation r = a.repr[v.wWin];
  const uint16_t w = v.widthpix, h = v.heightpix;
  const int c1 = Coord(v.wCoor1), c2 = Coord(v.wCoor2), c3 = Coord(v.wCoor3);
  // MapAxis's arithmetic with the spans taken once.
  const double xSpan = r.dConMax - r.dConMin, ySpan = r.dVarMax - r.dVarMin;

  const int orbits = OrbitCount(a);
  const int n = CoordCount(a);
  const unsigned workers = std::min(PoolThreads(threads), unsigned(orbits));
  const StepSource source = AttractorSource(a);
  const double dt = dIteration;
  std::vector<Stepper> steppers(workers);
  for (Stepper& st : steppers) st.Load(source);
  // The mapping (two divisions a point) is a fifth of a Clifford step: with one
  // or two workers the drawing thread has the time for it, with more it would
  // be the serial part, so the workers map their own orbits.
  const bool workersMap = workers > 2;
  std::vector<Slot> slots(kSlots);
  for (Slot& slot : slots) {
    slot.pixels.resize(size_t(orbits) * kOrbitPiece);
    if (!workersMap) slot.points.resize(size_t(orbits) * kOrbitPiece * size_t(n));
    slot.before.resize(size_t(orbits) * kCoords);
  }
  // Maps m recorded points of orbit s (n coordinates each; those beyond the
  // formulas keep the point's own value, from p) into its row of pixels.
  auto map = [&](int s, const double* record, const double* p, uint32_t m, DC::Pixel* row) {
    double q[kCoords];
    std::copy(p + n, p + kCoords, q + n);  // the steps write coordinates below n only
    const COLORREF colour = rgbPalette[s];
    for (uint32_t k = 0; k < m; ++k) {
      const double* rec = record + size_t(k) * size_t(n);
      std::copy(rec, rec + n, q);
      int x, y;
      bool in;
      if (v.wType == kView2D) {
        const bool kx = AxisPixel(AxisPosition(q[c1], r.dConMin, xSpan, w), x);
        const bool ky = AxisPixel(AxisPosition(q[c2], r.dVarMin, ySpan, h), y);
        in = kx && ky;
      } else {
        in = Map3D(three, w, h, q[c1], q[c2], q[c3], x, y);
      }
      row[k] = in ? DC::Pixel{x, y, colour} : DC::Pixel{kNoPixel, 0, 0};
    }
  };

  const uint32_t first = v.dwActPoint, end = v.dwNumPoints;
  const uint32_t pieces = uint32_t((uint64_t(end - first) + kOrbitPiece - 1) / kOrbitPiece);
  auto stepsOf = [&](uint32_t piece) { return std::min(kOrbitPiece, end - first - piece * kOrbitPiece); };
  // Pieces drawn, and each worker's pieces done; quit ends the workers early.
  std::atomic<uint32_t> drawn{0};
  std::vector<std::atomic<uint32_t>> done(workers);
  std::atomic<bool> quit{false};
  std::atomic<bool> go{false};  // every worker started: the orbits are dealt out

  // Worker t steps orbits t, t + workers, ...: each a whole piece in one call
  // recording its points, then maps them.
  auto work = [&](unsigned t) {
    go.wait(false);
    if (quit.load()) return;
    std::vector<double> own(workersMap ? size_t(kOrbitPiece) * size_t(n) : 0);
    Stepper& st = steppers[t];
    for (uint32_t piece = 0; piece < pieces; ++piece) {
      for (uint32_t d = drawn.load(); piece >= d + kSlots; d = drawn.load()) {
        if (quit.load()) return;
        drawn.wait(d);
      }
      if (quit.load()) return;
      Slot& slot = slots[piece % kSlots];
      const uint32_t m = stepsOf(piece);
      for (int s = int(t); s < orbits; s += int(workers)) {
        double* p = a.dPoint + s * kCoords;
        double* record = workersMap ? own.data()
                                    : slot.points.data() + size_t(s) * kOrbitPiece * size_t(n);
        st.RunPoints(p, dt, m - 1, record);
        std::copy(p, p + kCoords, slot.before.begin() + s * kCoords);
        st.RunPoints(p, dt, 1, record + size_t(m - 1) * size_t(n));
        if (workersMap) map(s, record, p, m, slot.pixels.data() + size_t(s) * kOrbitPiece);
      }
      done[t].store(piece + 1);
      done[t].notify_one();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers);
  bool refused = false;
  for (unsigned t = 0; t < workers && !refused; ++t) try {
      pool.push_back(StartWorkerThread(t, [&work, t] { work(t); }));
    } catch (const std::system_error&) {
      refused = true;
    }
  quit.store(refused);
  go.store(true);
  go.notify_all();
  if (refused) {
    // Fewer threads than the orbits were dealt to, and nothing stepped yet:
    // the ticks draw the run instead.
    for (std::thread& t : pool) t.join();
    return false;
  }

  // Piece by piece in the ticks' order: step by step, orbit by orbit.
  auto draw = [&](Slot& slot, uint32_t m) {
    if (!workersMap)
      for (int s = 0; s < orbits; ++s)
        map(s, slot.points.data() + size_t(s) * kOrbitPiece * size_t(n), a.dPoint + s * kCoords,
            m, slot.pixels.data() + size_t(s) * kOrbitPiece);
    DC::Pixel batch[1024];
    int count = 0;
    for (uint32_t k = 0; k < m; ++k)
      for (int s = 0; s < orbits; ++s) {
        const DC::Pixel& px = slot.pixels[size_t(s) * kOrbitPiece + k];
        if (px.x == kNoPixel) continue;
        batch[count++] = px;
        if (count == 1024) {
          dc.SetPixels(batch, count);
          count = 0;
        }
      }
    dc.SetPixels(batch, count);
  };
  uint32_t piece = 0;
  while (piece < pieces) {
    for (unsigned t = 0; t < workers; ++t)
      for (uint32_t d = done[t].load(); d <= piece; d = done[t].load()) done[t].wait(d);
    draw(slots[piece % kSlots], stepsOf(piece));
    ++piece;
    drawn.store(piece);
    drawn.notify_all();
    // Where the ticks would be, which poll may show.
    v.dwActPoint = first + uint32_t(std::min<uint64_t>(end - first, uint64_t(piece) * kOrbitPiece));
    if (piece < pieces && poll && poll()) break;
  }
  quit.store(true);
  drawn.store(UINT32_MAX - kSlots);
  drawn.notify_all();
  for (std::thread& t : pool) t.join();
  // The points and variables as after the last piece drawn (the workers may
  // have gone on): each orbit from its point before that piece's last step,
  // which takes one step again, in the ticks' order.
  const Slot& last = slots[(piece - 1) % kSlots];
  for (int s = 0; s < orbits; ++s) {
    double* p = a.dPoint + s * kCoords;
    std::copy(last.before.begin() + s * kCoords, last.before.begin() + (s + 1) * kCoords, p);
    steppers[0].Step(p, dt);
  }
  steppers[0].StoreVariables(a.lpVarConstList);
  return v.dwActPoint >= v.dwNumPoints;
}
