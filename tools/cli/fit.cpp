#include "tools/cli/fit.h"

#include <algorithm>
#include <cmath>

#include "model/extern.h"
#include "model/lifecycle.h"
#include "view/framing.h"
#include "view/iterate.h"
#include "view/mapping.h"

namespace {

constexpr uint16_t kSweepColumns = 64;
constexpr uint32_t kSweepPoints = 1000;

void FitBifurcation(uint16_t wAttr, ViewState& v, bool whole) {
  const double margin = whole ? kFitMargin : 0;
  attraktor& a = Attractor[wAttr];
  if (v.wWin >= kMaxViews || v.widthpix == 0 || a.hVarConstList == nullptr) return;
  ViewState quick = v;
  quick.dwNumPoints = std::min(v.dwNumPoints, kSweepPoints);
  const bool swept = v.wCon >= 'a' && v.wCon <= 'z';
  const double kept = swept ? GETVALUE(a.hVarConstList, char(v.wCon)) : 0;

  LockAttractor(wAttr);
  double lo = INFINITY, hi = -INFINITY;
  const uint16_t columns = std::min(kSweepColumns, v.widthpix);
  for (uint16_t i = 0; i < columns; ++i) {
    const auto kpix = uint16_t(uint32_t(i) * v.widthpix / columns);
    BifuColumn(wAttr, quick, kpix, [&](uint32_t, double y) {
      if (!std::isfinite(y)) return;
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    });
  }
  UnlockAttractor(wAttr);
  // The sweep leaves its last column's value in the constant; the run starts as loaded.
  if (swept) SETVALUE(a.hVarConstList, char(v.wCon), kept);

  if (!(hi > lo)) return;
  representation& r = a.repr[v.wWin];
  const double pad = (hi - lo) * margin / (1 - 2 * margin);
  // The justify fit keeps the view's way up; the whole-run fit frames it y up.
  if (whole || YUp(r)) {
    r.dVarMin = hi + pad;
    r.dVarMax = lo - pad;
  } else {
    r.dVarMin = lo - pad;
    r.dVarMax = hi + pad;
  }
}

}  // namespace

void FitView(uint16_t wAttr, uint16_t wWin, FitMode mode, uint64_t steps) {
  ViewState* v = SlotView(wAttr, wWin);
  if (v == nullptr || mode == FitMode::kNone) return;
  if (v->wType == kViewBifurcation)
    FitBifurcation(wAttr, *v, mode == FitMode::kWhole);
  else if (mode == FitMode::kWhole)
    FitWholeRun(wAttr, wWin, steps);
  else
    FirstThousand(wAttr, wWin);
}
