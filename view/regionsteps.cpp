/*
 * Shifts and scales a display region by rewriting its edges in the Attractor table. The scaling
 * steps work out the new edges in locals and test them before NoteModelChange and the first write,
 * so a refused step leaves the region as it was.
 */
#include "view/regionsteps.h"

#include <cmath>

#include "model/changes.h"
#include "model/extern.h"

namespace {

representation* Region(uint16_t wAttr, uint16_t wWin) {
  if (wAttr >= kMaxAttractors || wWin >= kMaxViews) return nullptr;
  return &Attractor[wAttr].repr[wWin];
}

}  // namespace

void Translate(uint16_t wAttr, uint16_t wWin, int direction) {
  representation* r = Region(wAttr, wWin);
  if (!r || direction < 20 || direction > 23) return;
  NoteModelChange();
  // An axis turned round (a y-up view) would move the picture against the arrow.
  const double tx = r->dConMin > r->dConMax ? -dTransFactor : dTransFactor;
  // With dVarMin 5, dVarMax -5 and a factor of 1, ty is -1, so direction 21 gives 6 and -4: the
  // value 0 moves from half way down to 0.6.
  const double ty = r->dVarMin > r->dVarMax ? -dTransFactor : dTransFactor;
  switch (direction) {
    case 20: r->dConMin -= tx; r->dConMax -= tx; break;
    case 21: r->dVarMin -= ty; r->dVarMax -= ty; break;
    case 22: r->dConMin += tx; r->dConMax += tx; break;
    case 23: r->dVarMin += ty; r->dVarMax += ty; break;
    default: break;
  }
}

bool Zoom2D(uint16_t wAttr, uint16_t wWin, int typ, double dFact) {
  representation* r = Region(wAttr, wWin);
  if (!r || typ != 1) return false;
  const double mx = (r->dConMax + r->dConMin) / 2;
  const double my = (r->dVarMax + r->dVarMin) / 2;
  // Half extents keep their sign, so a mirrored axis stays mirrored.
  const double dx = (r->dConMax - mx) * dFact;
  const double dy = (r->dVarMax - my) * dFact;
  const double conMin = mx - dx, conMax = mx + dx, varMin = my - dy, varMax = my + dy;
  // Edges that met (or never were apart) would make a region of no width.
  const auto apart = [](double lo, double hi) {
    // Tests for unequal, not lo < hi, since a reversed range is valid.
    return std::isfinite(lo) && std::isfinite(hi) && lo != hi;
  };
  if (!apart(conMin, conMax) || !apart(varMin, varMax)) return false;
  NoteModelChange();
  r->dConMax = conMax;
  r->dConMin = conMin;
  r->dVarMax = varMax;
  r->dVarMin = varMin;
  return true;
}

bool ZoomAbout(uint16_t wAttr, uint16_t wWin, double fx, double fy, double dFact) {
  representation* r = Region(wAttr, wWin);
  if (!r) return false;
  const double cx = r->dConMin + fx * (r->dConMax - r->dConMin);
  const double cy = r->dVarMin + fy * (r->dVarMax - r->dVarMin);
  // On [0, 10] with fx 0.25 and dFact 0.5, cx is 2.5 and the edges become 1.25 and 6.25, where 2.5
  // is still a quarter across.
  const double conMin = cx + (r->dConMin - cx) * dFact, conMax = cx + (r->dConMax - cx) * dFact;
  const double varMin = cy + (r->dVarMin - cy) * dFact, varMax = cy + (r->dVarMax - cy) * dFact;
  const auto apart = [](double lo, double hi) {
    return std::isfinite(lo) && std::isfinite(hi) && lo != hi;
  };
  if (!apart(conMin, conMax) || !apart(varMin, varMax)) return false;
  NoteModelChange();
  r->dConMin = conMin;
  r->dConMax = conMax;
  r->dVarMin = varMin;
  r->dVarMax = varMax;
  return true;
}

void PanRegion(uint16_t wAttr, uint16_t wWin, double fx, double fy) {
  representation* r = Region(wAttr, wWin);
  if (!r) return;
  NoteModelChange();
  // Both shifts are taken before an edge moves. On [0, 10], fx 0.1 gives [-1, 9], so the value 0
  // moves right by a tenth.
  const double dx = fx * (r->dConMax - r->dConMin), dy = fy * (r->dVarMax - r->dVarMin);
  r->dConMin -= dx;
  r->dConMax -= dx;
  r->dVarMin -= dy;
  r->dVarMax -= dy;
}

bool CentreConstantRange(uint16_t wAttr, uint16_t wWin, double c, double dFact) {
  representation* r = Region(wAttr, wWin);
  // Written as !(dFact > 0) so that NaN is refused too; a negative factor would turn the range
  // round.
  if (!r || !std::isfinite(c) || !(dFact > 0)) return false;
  // Signed as well: [4, 2] centred on 3.5 with dFact 0.5 has half -0.5 and becomes [4, 3].
  const double half = (r->dConMax - r->dConMin) / 2 * dFact;
  const double conMin = c - half, conMax = c + half;
  if (!std::isfinite(conMin) || !std::isfinite(conMax) || conMin == conMax) return false;
  NoteModelChange();
  r->dConMin = conMin;
  r->dConMax = conMax;
  return true;
}
