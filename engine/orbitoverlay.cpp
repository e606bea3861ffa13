/*
 * Turns the cycles that continuation follows through a bifurcation view's constant range into line
 * segments and marks. MakeOverlayJob reads the model and puts a copy of what is needed into a job;
 * RunOverlayJob works from that job alone, so it can run while the model is edited. The tracer
 * yields one point per cycle and constant, and the other points come from stepping a CycleMap
 * onward from it.
 */
#include "engine/orbitoverlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formula/formel.h"
#include "model/bytes.h"
#include "model/extern.h"
#include "model/lifecycle.h"
#include "view/iterate.h"

namespace {

// The cycle's values on coordinate `coord` at each point of a branch: the
// followed point stepped on period - 1 times at the point's constant.
std::vector<std::vector<double>> CycleValues(CycleMap& map, const Branch& b, int coord) {
  const int n = map.Count();
  std::vector<std::vector<double>> cycles;
  cycles.reserve(b.points.size());
  for (const BranchPoint& p : b.points) {
    map.SetConstant(p.c);
    std::vector<double> ys;
    double x[compiled::kMaxFormulas];
    for (int i = 0; i < n; ++i) x[i] = p.x[size_t(i)];
    // A cycle of period 3 gives three values from two iterations, as a third would only lead back
    // to the start. A failed iteration leaves the list short.
    for (int k = 0; k < b.period; ++k) {
      ys.push_back(x[coord]);
      if (k + 1 < b.period && !map.Iterate(x, 1, x)) break;
    }
    cycles.push_back(std::move(ys));
  }
  return cycles;
}

// Lines of the branches r.branches[from..] onto o.
void AddSegments(CycleMap& map, const ContinuationResult& r, size_t from, int coord,
                 OrbitOverlay& o) {
  // CycleValues leaves the map at the last point's constant, so the caller's is put back at the
  // end.
  const double keep = map.Constant();
  for (size_t i = from; i < r.branches.size(); ++i) {
    const Branch& b = r.branches[i];
    const auto cycles = CycleValues(map, b, coord);
    // Written as k + 1 < size because size() - 1 would wrap on an empty branch; a single point
    // gives no line.
    for (size_t k = 0; k + 1 < b.points.size(); ++k) {
      const bool stable = b.points[k].stable && b.points[k + 1].stable;
      // Neighbours with 3 and 2 values get two lines, since a cycle that broke off has no partner
      // for the rest.
      const size_t m = std::min(cycles[k].size(), cycles[k + 1].size());
      for (size_t j = 0; j < m; ++j) {
        const OverlaySegment s{b.points[k].c, cycles[k][j], b.points[k + 1].c, cycles[k + 1][j],
                               stable};
        // One infinite or NaN term makes the whole sum non-finite, so a single test covers all
        // four.
        if (std::isfinite(s.c0 + s.y0 + s.c1 + s.y1)) o.segments.push_back(s);
      }
    }
  }
  map.SetConstant(keep);
}

// Rebuilt whole on each call, while segments are only appended.
void SetMarks(const ContinuationResult& r, int coord, OrbitOverlay& o) {
  o.marks.clear();
  for (const SpecialPoint& sp : r.specials) {
    const OverlayMark m{sp.kind, sp.at.c, sp.at.x[size_t(coord)]};
    if (std::isfinite(m.c + m.y)) o.marks.push_back(m);
  }
}

}  // namespace

bool MakeOverlayJob(uint16_t a, const ViewState& v, int periodMax, OverlayJob& job,
                    std::string& why) {
  if (!AttractorInUse(a) || v.wType != kViewBifurcation || v.wWin >= kMaxViews) {
    why = "periodic orbits are drawn over a bifurcation view";
    return false;
  }
  attraktor& at = Attractor[a];
  if (v.wCon < 'a' || v.wCon > 'z') {
    why = "the view sweeps no constant";
    return false;
  }
  if (at.wDimension < 1) {
    why = "the attractor has no formulas";
    return false;
  }
  // The view's own drawing may hold the lock already: the copy is taken either way.
  const bool locked = at.lpVarConstList != nullptr;
  if (!locked) LockAttractor(a);
  // The step owns its trees and list, so the job stays valid after the unlock.
  job.step = std::make_shared<OwnedStep>(AttractorSource(at));
  if (!locked) UnlockAttractor(a);
  // Tested after the unlock, so this return leaves no lock behind.
  if (!job.step->Source().count) {
    why = "the attractor has no formulas";
    return false;
  }
  job.dt = dIteration;
  job.cell = v.wCon - 'a';
  // Only coordinates below the formula count are stepped: with two formulas, coordinate 3 falls
  // back to 0.
  job.coord = v.wCoor1 < job.step->Source().count ? v.wCoor1 : 0;
  std::memcpy(job.start, at.dStart, sizeof job.start);
  const representation& r = at.repr[v.wWin];
  job.settings = ContinuationSettings{};
  // The view may hold its range reversed: 4 to 2.5 becomes 2.5 to 4.
  job.settings.cmin = std::min(r.dConMin, r.dConMax);
  job.settings.cmax = std::max(r.dConMin, r.dConMax);
  job.settings.periodMax = periodMax;
  // The negated comparison also refuses NaN, and the difference catches infinite ends.
  if (!(job.settings.cmin < job.settings.cmax) || !std::isfinite(job.settings.cmax - job.settings.cmin)) {
    why = "the view's constant range is empty";
    return false;
  }
  return true;
}

OverlayResult RunOverlayJob(const OverlayJob& job, const std::atomic<bool>* stop,
                            const OverlayGrown* grown) {
  OverlayResult out;
  CycleMap map;
  if (!job.step || !map.Load(job.step->Source(), job.dt, job.cell)) {
    out.why = "the formulas do not compile";
    return out;
  }
  out.ok = true;
  // The growing overlay steps cycles on a map of its own: the tracer's is in use.
  CycleMap side;
  OrbitOverlay sofar;
  size_t drawn = 0;
  const BranchTraced traced = [&](const ContinuationResult& r) {
    if (drawn == 0) side.Load(job.step->Source(), job.dt, job.cell);
    AddSegments(side, r, drawn, job.coord, sofar);
    // Branches already turned into lines are skipped at the next call.
    drawn = r.branches.size();
    SetMarks(r, job.coord, sofar);
    (*grown)(sofar, r);
  };
  out.continuation =
      ContinueOrbits(map, job.start, job.settings, stop, grown && *grown ? &traced : nullptr);
  // A stopped run returns ok true with an empty overlay, so callers must check
  // continuation.stopped.
  if (out.continuation.stopped) return out;
  AddSegments(map, out.continuation, 0, job.coord, out.overlay);
  SetMarks(out.continuation, job.coord, out.overlay);
  return out;
}

std::vector<uint8_t> OverlayKey(uint16_t a, const ViewState& v) {
  std::vector<uint8_t> bytes;
  if (!AttractorInUse(a) || v.wWin >= kMaxViews) return bytes;
  const attraktor& at = Attractor[a];
  ByteWriter w(bytes);
  w.u16(at.wDimension);
  for (int i = 0; i < std::min<int>(at.wDimension, kMaxFormulas); ++i) {
    w.raw(reinterpret_cast<const uint8_t*>(at.formel[i]), strnlen(at.formel[i], kFormulaField));
    // The zero byte keeps "ab", "c" apart from "a", "bc".
    w.u8(0);
  }
  const LPVARCONSTLIST cells = at.hVarConstList ? VarConstCells(at.hVarConstList) : nullptr;
  for (int c = 0; cells && c < 26; ++c) {
    // The swept constant moves during a run and over the range anyway; the
    // variables' cells hold a run's passing values.
    if (cells[c].bExist != kCellConstant || c == v.wCon - 'a') continue;
    w.u8(uint8_t(c));
    w.f64(cells[c].dValue);
  }
  for (int i = 0; i < kCoords; ++i) w.f64(at.dStart[i]);
  w.f64(dIteration);
  w.u8(uint8_t(bIntegrator));
  w.f64(dTolerance);
  w.u16(v.wCon);
  w.u16(v.wCoor1);
  const representation& r = at.repr[v.wWin];
  w.f64(r.dConMin);
  w.f64(r.dConMax);
  return bytes;
}

// The range stays in its stored order, so a reversed view mirrors X: with 4 to 2.5 on 300 pixels,
// 4 lands at 0.5.
OverlayFrame FrameOf(const representation& r, double width, double height) {
  return OverlayFrame{r.dConMin, r.dConMax, r.dVarMin, r.dVarMax, width, height};
}

std::complex<double> CriticalMultiplier(const SpecialPoint& p) {
  const auto& m = p.at.multipliers;
  std::complex<double> best = 0;
  double d = INFINITY;
  for (const auto& z : m) {
    double e;
    switch (p.kind) {
      case SpecialKind::kFold: e = std::abs(z - 1.0); break;
      case SpecialKind::kPeriodDoubling: e = std::abs(z + 1.0); break;
      default:
        if (!(z.imag() > 0)) continue;
        e = std::fabs(std::abs(z) - 1);
        break;
    }
    if (e < d) {
      d = e;
      best = z;
    }
  }
  return best;
}
