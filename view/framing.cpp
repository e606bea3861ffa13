#include "view/framing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/changes.h"
#include "model/extern.h"
#include "model/lifecycle.h"
#include "view/3d.h"
#include "view/iterate.h"
#include "view/mapping.h"

namespace {

struct Box {
  double xLo = INFINITY, xHi = -INFINITY, yLo = INFINITY, yHi = -INFINITY;
  double wSum = 0;  // 3D: the perspective divisors, for their mean
  uint64_t n = 0;
  void Add(double x, double y) {
    xLo = std::min(xLo, x);
    xHi = std::max(xHi, x);
    yLo = std::min(yLo, y);
    yHi = std::max(yHi, y);
    ++n;
  }
};

// The points of the run past its transient, through add(point).
template <class Add>
void RunPast(uint16_t wAttr, uint64_t steps, uint64_t transient, Add&& add) {
  ScalingPreRun(wAttr, uint32_t(std::min<uint64_t>(steps, UINT32_MAX)),
                [&](uint32_t k, uint16_t, const double* p) {
                  if (k >= transient) add(p);
                });
}

// One axis of a 2D region: [lo, hi] of the points spread over the window less
// the margins, a > b when mirrored.
void FitAxis(double lo, double hi, double& a, double& b, bool mirrored) {
  double span = (hi - lo) / (1 - 2 * kFitMargin);
  if (!(span > 0)) span = std::fabs(b - a);  // no spread: keep the span, centred
  const double mid = lo / 2 + hi / 2;
  a = mid - span / 2;
  b = mid + span / 2;
  if (mirrored) std::swap(a, b);
}

}  // namespace

uint64_t FitTransient(uint64_t n) { return std::min(std::max<uint64_t>(100, n / 100), n / 2); }

bool FitWholeRun(uint16_t wAttr, uint16_t wWin, uint64_t steps) {
  if (wAttr >= kMaxAttractors || wWin >= kMaxViews) return false;
  ViewState* v = SlotView(wAttr, wWin);
  if (!v || (v->wType != kView2D && v->wType != kView3D)) return false;
  attraktor& a = Attractor[wAttr];
  if (!a.hVarConstList || a.wDimension < 1) return false;
  const bool locked = a.bStatus == kIdle;
  if (locked) LockAttractor(wAttr);
  if (steps == 0) steps = v->dwNumPoints;
  const uint64_t transient = FitTransient(steps);
  const int x = Coord(v->wCoor1), y = Coord(v->wCoor2), z = Coord(v->wCoor3);
  representation& r = a.repr[wWin];
  bool fitted = false;
  if (v->wType == kView2D && a.lpVarConstList) {
    Box box;
    RunPast(wAttr, steps, transient, [&](const double* p) {
      if (std::isfinite(p[x]) && std::isfinite(p[y])) box.Add(p[x], p[y]);
    });
    if (box.n > 0 && (box.xHi > box.xLo || box.yHi > box.yLo)) {
      // Framed the right way up: the larger y at the top row (dVarMin).
      FitAxis(box.xLo, box.xHi, r.dConMin, r.dConMax, r.dConMin > r.dConMax);
      FitAxis(box.yLo, box.yHi, r.dVarMin, r.dVarMax, true);
      fitted = true;
    }
  } else if (v->wType == kView3D && r.lpThree && a.lpVarConstList) {
    LPTHREE t = r.lpThree;
    const double width = v->widthpix * (1 - 2 * kFitMargin);
    const double height = v->heightpix * (1 - 2 * kFitMargin);
    // The perspective makes a zoom move the points a little as well; a few
    // rounds of centring and zooming settle it.
    for (int round = 0; round < 4; ++round) {
      PREPAREDRAWING(t);
      const double* P = t->PMatrix;
      Box box;
      RunPast(wAttr, steps, transient, [&](const double* p) {
        double dx, dy;
        if (!ProjectOffset(P, p[x], p[y], p[z], dx, dy)) return;
        box.Add(dx, dy);
        box.wSum += p[x] * P[3] + p[y] * P[7] + p[z] * P[11] + P[15];
      });
      const double spanX = box.xHi - box.xLo, spanY = box.yHi - box.yLo;
      if (box.n == 0 || !(spanX > 0 || spanY > 0)) break;
      // A shift of the view by d moves an offset by d / w.
      const double w = box.wSum / double(box.n);
      TRANSLATION(t, -(box.xLo / 2 + box.xHi / 2) * w, -(box.yLo / 2 + box.yHi / 2) * w, 0);
      const double fx = spanX > 0 ? width / spanX : INFINITY;
      const double fy = spanY > 0 ? height / spanY : INFINITY;
      const double factor = std::min(fx, fy);
      if (std::isfinite(factor) && factor > 0) ZOOM(t, factor);
      fitted = true;
      if (std::fabs(factor - 1) < 1e-3) break;
    }
  }
  UpdateXDlg(wAttr, wWin);
  if (locked) UnlockAttractor(wAttr);
  return fitted;
}

bool FitBifurcationRange(uint16_t wAttr, uint16_t wWin, const BifurcationSweepFit& how) {
  const ViewState* view = SlotView(wAttr, wWin);
  if (!view || view->wType != kViewBifurcation || how.columns == 0) return false;
  attraktor& a = Attractor[wAttr];
  if (!a.hVarConstList || a.wDimension == 0) return false;

  // The sweep works on a copy of the view, one pixel a column.
  ViewState v = *view;
  v.widthpix = how.columns;
  v.dwUF = std::min(v.dwUF, how.transient);
  v.dwNumPoints = std::min(v.dwNumPoints, how.points);

  // A run in progress keeps its points and its constant.
  const bool locked = a.bStatus != kIdle;
  if (!locked) LockAttractor(wAttr);
  double points[kMaxStarts * kCoords];
  std::memcpy(points, a.dPoint, sizeof points);
  const bool swept = v.wCon >= 'a' && v.wCon <= 'z';
  const double constant = swept ? a.lpVarConstList[v.wCon - 'a'].dValue : 0;

  double lo = INFINITY, hi = -INFINITY;
  for (uint16_t k = 0; k < how.columns; ++k)
    BifuColumn(wAttr, v, k, [&](uint32_t, double y) {
      if (!std::isfinite(y)) return;
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    });

  if (swept) a.lpVarConstList[v.wCon - 'a'].dValue = constant;
  std::memcpy(a.dPoint, points, sizeof points);
  // The step last loaded the final column's constant; a run goes on with its own.
  EngineListChanged(wAttr);
  if (!locked) UnlockAttractor(wAttr);

  if (!(lo < hi)) return false;
  const double pad = (hi - lo) * how.margin / (1 - 2 * how.margin);
  NoteModelChange();
  representation& r = a.repr[wWin];
  const bool up = how.yUp || YUp(r);  // the top row (dVarMin) holds the larger value
  r.dVarMin = up ? hi + pad : lo - pad;
  r.dVarMax = up ? lo - pad : hi + pad;
  return true;
}

void JustifyFit(uint16_t wAttr, uint16_t wWin) {
  const ViewState* v = SlotView(wAttr, wWin);
  if (v == nullptr) return;
  if (v->wType == kViewBifurcation)
    FitBifurcationRange(wAttr, wWin, kFitButtonSweep);
  else
    FirstThousand(wAttr, wWin);
}
