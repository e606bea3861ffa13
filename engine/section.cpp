/*
 * Finds the moments within integrator steps where an orbit crosses a plane or a coordinate peaks,
 * and draws bifurcation columns from the points found there. FollowEvents steps the orbit, tests
 * each step's two ends for an event and lets Root place it on the step's cubic, or on a straight
 * line for Euler sections. Column sets the swept constant, runs off the transient and passes one
 * coordinate of each event to its caller. DrawRecordedSweep hands columns to pool workers, each
 * with its own Stepper, and draws the results once all are computed.
 */
#include "engine/section.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/extern.h"
#include "view/columnpixels.h"
#include "view/iterate.h"
#include "view/mapping.h"
#include "engine/pool.h"

namespace {

constexpr int kMax = compiled::kMaxFormulas;

// The cubic Hermite interpolant of one coordinate over the step: ends p0, p1,
// their slopes over the step s0 = dt f0, s1 = dt f1, at theta in [0, 1].
double Hermite(double p0, double p1, double s0, double s1, double t) {
  const double t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * s0 + (-2 * t3 + 3 * t2) * p1 +
         (t3 - t2) * s1;
}
// The derivative is by theta, not by time: it equals s0 at 0 and s1 at 1, both already scaled by
// dt.
double HermiteSlope(double p0, double p1, double s0, double s1, double t) {
  const double t2 = t * t;
  return (6 * t2 - 6 * t) * p0 + (3 * t2 - 4 * t + 1) * s0 + (-6 * t2 + 6 * t) * p1 +
         (3 * t2 - 2 * t) * s1;
}

// A root of g in [0, 1] where g(0) and g(1) differ in sign (g(1) may be 0):
// Newton's steps while they stay in the bracket, else halving.
template <class G, class DG>
double Root(G g, DG dg, double start) {
  double lo = 0, hi = 1;
  const bool rising = g(0.0) < 0;
  double t = std::clamp(start, 0.0, 1.0);
  for (int i = 0; i < 60; ++i) {
    const double v = g(t);
    if (v == 0) return t;
    // The low end keeps the sign of g(0) and the high end the opposite one, so the root stays
    // between them.
    if ((v < 0) == rising)
      lo = t;
    else
      hi = t;
    const double d = dg(t);
    double next = d != 0 ? t - v / d : 0.5 * (lo + hi);
    // Written as a negation so that a NaN step also falls back to halving.
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (std::fabs(next - t) < 1e-15) return next;
    t = next;
  }
  return t;
}

}  // namespace

bool ParseSection(const std::string& text, const char* letters, int count, FlowRecord& out,
                  std::string& why) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    why = "a section is COORD=VALUE[,up|down|both]";
    return false;
  }
  const std::string name = text.substr(0, eq);
  int coord = -1;
  if (name.size() == 1) {
    for (int i = 0; i < count; ++i)
      if (letters[i] == name[0]) coord = i;
  } else if (name[0] == 'c' && name.size() <= 3 &&
             name.find_first_not_of("0123456789", 1) == std::string::npos) {
    // At most two digits get here, so atoi cannot overflow; a lone "c" was looked up as a
    // variable's letter above.
    coord = std::atoi(name.c_str() + 1);
    if (coord >= count) coord = -1;
  }
  if (coord < 0) {
    why = "'" + name + "' is no coordinate of the attractor (a variable's letter, or c0, c1, ...)";
    return false;
  }
  std::string rest = text.substr(eq + 1), dir = "both";
  const size_t comma = rest.find(',');
  if (comma != std::string::npos) {
    dir = rest.substr(comma + 1);
    rest = rest.substr(0, comma);
  }
  char* end = nullptr;
  const double value = std::strtod(rest.c_str(), &end);
  // An empty text needs its own test, since strtod leaves end on the terminator there too.
  // Trailing characters ("27x"), "inf" and "nan" are refused as well.
  if (rest.empty() || *end != '\0' || !std::isfinite(value)) {
    why = "'" + rest + "' is no number";
    return false;
  }
  Crossing c;
  if (dir == "up")
    c = Crossing::kUp;
  else if (dir == "down")
    c = Crossing::kDown;
  else if (dir == "both")
    c = Crossing::kBoth;
  else {
    why = "'" + dir + "' is no direction (up, down or both)";
    return false;
  }
  // out is written on success alone, so a failed parse leaves the caller's record as it was.
  out = FlowRecord{FlowRecord::Kind::kSection, coord, value, c};
  return true;
}

uint64_t FollowEvents(Stepper& st, double* point, double dt, uint64_t steps, const FlowRecord& r,
                      const std::function<bool(const double*)>& event) {
  const int n = st.Count();
  if (n == 0) return 0;
  const int c = std::clamp(r.coord, 0, n - 1);
  // Maxima need the derivatives even under Euler, because a straight line has no peak inside the
  // step.
  const bool linear = st.Method() == Integrator::kEuler && r.kind == FlowRecord::Kind::kSection;
  double p0[kMax], f0[kMax], f1[kMax], at[kMax];
  std::memcpy(p0, point, sizeof(double) * size_t(n));
  if (!linear) st.Evaluate(p0, f0);
  for (uint64_t k = 0; k < steps; ++k) {
    st.Step(point, dt);
    if (!linear) st.Evaluate(point, f1);
    bool hit = false;
    if (r.kind == FlowRecord::Kind::kSection) {
      const double a = p0[c] - r.value, b = point[c] - r.value;
      // The start is tested strictly and the end inclusively, so an orbit landing exactly on the
      // plane counts in the step that arrives and not again in the one that leaves.
      const bool up = a < 0 && b >= 0, down = a > 0 && b <= 0;
      hit = (up && r.direction != Crossing::kDown) || (down && r.direction != Crossing::kUp);
      if (hit) {
        // Where the chord meets the plane: a = -1 and b = 3 give 0.25. The signs differ and a is
        // not 0, so the divisor is never 0.
        const double guess = a / (a - b);
        double t = guess;
        if (!linear) {
          const double s0 = dt * f0[c], s1 = dt * f1[c];
          t = Root([&](double u) { return Hermite(p0[c], point[c], s0, s1, u) - r.value; },
                   [&](double u) { return HermiteSlope(p0[c], point[c], s0, s1, u); }, guess);
        }
        for (int i = 0; i < n; ++i)
          at[i] = linear ? p0[i] + t * (point[i] - p0[i])
                         : Hermite(p0[i], point[i], dt * f0[i], dt * f1[i], t);
        // Removes the rounding left by the interpolation, so the recorded point has exactly the
        // plane's value.
        if (hit) at[c] = r.value;
      }
    } else if (r.kind == FlowRecord::Kind::kMaxima) {
      // The coordinate's slope turns from rising to falling within the step.
      hit = dt * f0[c] > 0 && dt * f1[c] <= 0;
      if (hit) {
        const double s0 = dt * f0[c], s1 = dt * f1[c];
        auto slope = [&](double u) { return HermiteSlope(p0[c], point[c], s0, s1, u); };
        // A difference quotient is enough for the second derivative: Root uses it to propose
        // steps, while the bracket follows the slope itself.
        auto curve = [&](double u) {
          const double h = 1e-7;
          return (slope(std::min(1.0, u + h)) - slope(std::max(0.0, u - h))) / (2 * h);
        };
        // The slope starts positive: Root wants g(0) < 0 for rising, so take -slope.
        const double t = Root([&](double u) { return -slope(u); },
                              [&](double u) { return -curve(u); }, s0 / (s0 - s1));
        for (int i = 0; i < n; ++i) at[i] = Hermite(p0[i], point[i], dt * f0[i], dt * f1[i], t);
      }
    }
    std::memcpy(p0, point, sizeof(double) * size_t(n));
    // This step's end derivative is the next one's start, which saves an evaluation per step.
    if (!linear) std::memcpy(f0, f1, sizeof(double) * size_t(n));
    // On an early stop point stands at the end of the step, past the event, and the count includes
    // that step.
    if (hit && !event(at)) return k + 1;
    bool finite = true;
    for (int i = 0; i < n; ++i) finite = finite && std::isfinite(point[i]);
    if (!finite) return k + 1;  // nothing more to cross
  }
  return steps;
}

namespace {

// One column's recorded values on st (loaded from the attractor's step).
void Column(Stepper& st, const ViewState& v, const FlowRecord& r, uint16_t kpix,
            const std::function<void(double)>& value) {
  const attraktor& a = Attractor[v.wAttr];
  const int cell = v.wCon >= 'a' && v.wCon <= 'z' ? v.wCon - 'a' : -1;
  // The same cell is overwritten for each column, so one loaded Stepper can serve many columns.
  if (cell >= 0) st.SetCell(cell, BifuParameter(a.repr[v.wWin], v.widthpix, kpix));
  double p[kCoords];
  for (int i = 0; i < kCoords; ++i) p[i] = i < CoordCount(a) ? a.dStart[i] : a.dPoint[i];
  st.Run(p, dIteration, v.dwUF);
  const int coor = Coord(v.wCoor1);
  FlowRecord rec = r;
  // Maxima are those of the plotted coordinate, whatever r.coord holds; a section keeps its own
  // plane coordinate.
  if (rec.kind == FlowRecord::Kind::kMaxima) rec.coord = coor;
  FollowEvents(st, p, dIteration, v.dwNumPoints, rec, [&](const double* at) {
    value(at[coor]);
    return true;
  });
}

}  // namespace

void RecordedColumn(const ViewState& v, const FlowRecord& r, uint16_t kpix,
                    const std::function<void(double)>& value) {
  Stepper st;
  st.Load(AttractorSource(Attractor[v.wAttr]));
  Column(st, v, r, kpix, value);
}

bool DrawRecordedSweep(ViewState& v, DC& dc, const FlowRecord& r, unsigned threads,
                       const std::function<bool(unsigned)>& poll) {
  if (v.wRun == uint16_t(kIdle) || v.wType != kViewBifurcation || v.wAttr >= kMaxAttractors ||
      v.wWin >= kMaxViews || !Attractor[v.wAttr].lpVarConstList)
    return false;
  const int first = v.wProgress, columns = v.widthpix - first;
  if (columns <= 0) return true;
  const StepSource source = AttractorSource(Attractor[v.wAttr]);
  const representation rep = Attractor[v.wAttr].repr[v.wWin];
  std::vector<ColumnPixels> pixels(static_cast<size_t>(columns));
  // Each worker claims a column index from next and writes that element of pixels alone, so the
  // vector needs no lock.
  std::atomic<int> next{0}, done{0};
  std::atomic<bool> stop{false};
  const unsigned workers = std::min(PoolThreads(threads), unsigned(columns));
  RunOnPool(workers, [&](unsigned) {
    Stepper st;
    st.Load(source);
    for (;;) {
      // Checked between columns, so a column already begun is finished after a stop.
      if (stop.load(std::memory_order_relaxed)) return;
      const int c = next.fetch_add(1);
      if (c >= columns) return;
      ColumnPixels& px = pixels[size_t(c)];
      px.Reset(v.heightpix);
      Column(st, v, r, uint16_t(first + c), [&](double y) {
        int ypix;
        if (MapBifuRow(rep, v.heightpix, y, ypix)) px.Add(ypix);
      });
      px.Pack();
      done.fetch_add(1, std::memory_order_relaxed);
    }
  }, [&] {
    // poll receives an absolute column count: with first = 100 and 20 columns done it gets 120.
    if (poll && poll(unsigned(first + done.load(std::memory_order_relaxed))))
      stop.store(true, std::memory_order_relaxed);
  });
  const int drawn = std::min(done.load(), columns);
  // A stopped sweep draws nothing and leaves wProgress alone, so a later call begins at the same
  // column.
  if (drawn < columns) return false;
  // Drawing waits until the pool is done, so dc is used by the calling thread and not by the
  // workers.
  for (int c = 0; c < columns; ++c) pixels[size_t(c)].Draw(dc, first + c, kBifuColor);
  v.wProgress = v.widthpix;
  return true;
}
