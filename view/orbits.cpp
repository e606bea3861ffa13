#include "view/orbits.h"

#include <algorithm>
#include <condition_variable>
#include <climits>
#include <mutex>
#include <thread>
#include <vector>

#include "formula/stepper.h"
#include "model/extern.h"
#include "view/drawing.h"
#include "view/iterate.h"
#include "view/mapping.h"
#include "view/sweep.h"

namespace {

// Steps of every orbit in one piece: the pixels of two pieces in hand take
// 2 x 8 x 12 bytes a step.
constexpr uint32_t kOrbitPiece = 8192;
// No pixel: the point mapped to none.
constexpr int kNoPixel = INT_MIN;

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
  auto map = [&](const double* p, int& k, int& y) {
    return v.wType == kView2D ? Map2D(r, w, h, p[c1], p[c2], k, y)
                              : Map3D(three, w, h, p[c1], p[c2], p[c3], k, y);
  };

  const int orbits = OrbitCount(a);
  const unsigned workers = std::min(SweepThreads(threads), unsigned(orbits));
  const StepSource source = AttractorSource(a);
  const double dt = dIteration;
  std::vector<Stepper> steppers(workers);
  for (Stepper& st : steppers) st.Load(source);
  // pixels[b][s * kOrbitPiece + k]: step k of the piece in buffer b, orbit s.
  std::vector<DC::Pixel> pixels[2];
  for (auto& p : pixels) p.resize(size_t(orbits) * kOrbitPiece);

  // The piece handed out: its number (0: none yet) and steps; worker t
  // steps orbits t, t + workers, ... into buffer (piece % 2), while this thread
  // draws the piece before it.
  std::mutex mutex;
  std::condition_variable go, finished;
  uint32_t piece = 0, count = 0;
  unsigned busy = 0;
  bool quit = false;
  auto work = [&](unsigned t) {
    for (uint32_t seen = 0;;) {
      uint32_t n, mine;
      {
        std::unique_lock<std::mutex> lock(mutex);
        go.wait(lock, [&] { return quit || piece != seen; });
        if (quit) return;
        seen = mine = piece;
        n = count;
      }
      std::vector<DC::Pixel>& out = pixels[mine % 2];
      for (int s = int(t); s < orbits; s += int(workers)) {
        double* p = a.dPoint + s * kCoords;
        DC::Pixel* row = out.data() + size_t(s) * kOrbitPiece;
        for (uint32_t k = 0; k < n; ++k) {
          steppers[t].Step(p, dt);
          int x, y;
          row[k] = map(p, x, y) ? DC::Pixel{x, y, rgbPalette[s]} : DC::Pixel{kNoPixel, 0, 0};
        }
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (--busy == 0) finished.notify_one();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (unsigned t = 0; t < workers; ++t) pool.emplace_back(work, t);

  auto draw = [&](uint32_t number, uint32_t n) {
    DC::Pixel batch[1024];
    int m = 0;
    const std::vector<DC::Pixel>& in = pixels[number % 2];
    for (uint32_t k = 0; k < n; ++k)
      for (int s = 0; s < orbits; ++s) {
        const DC::Pixel& px = in[size_t(s) * kOrbitPiece + k];
        if (px.x == kNoPixel) continue;
        batch[m++] = px;
        if (m == 1024) {
          dc.SetPixels(batch, m);
          m = 0;
        }
      }
    dc.SetPixels(batch, m);
  };
  const uint32_t end = v.dwNumPoints;
  uint32_t next = v.dwActPoint, drawnTo = next, lastCount = 0;
  for (;;) {
    const bool more = next < end && !(piece > 0 && poll && poll());
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (more) {
        ++piece;
        count = std::min(kOrbitPiece, end - next);
        busy = workers;
      } else {
        quit = true;
      }
    }
    go.notify_all();
    if (piece > 1 || !more) {
      // The piece before, while the workers compute this one.
      if (lastCount) draw(more ? piece - 1 : piece, lastCount);
      drawnTo += lastCount;
      lastCount = 0;
    }
    if (!more) break;
    {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return busy == 0; });
    }
    next += count;
    lastCount = count;
  }
  for (std::thread& t : pool) t.join();
  v.dwActPoint = drawnTo;
  // The variables as the last orbit's step left them, as after the last tick.
  steppers[unsigned(orbits - 1) % workers].StoreVariables(a.lpVarConstList);
  return v.dwActPoint >= v.dwNumPoints;
}
