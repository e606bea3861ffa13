/*
 * Copies a view's framing out of the global Attractor table and back, and keeps earlier framings
 * in a bounded deque. TakeRegion before and after a step gives the two values that record
 * compares, and what pop returns goes back through RestoreRegion.
 */
#include "view/regionhistory.h"

#include "formula/samebits.h"
#include "model/changes.h"
#include "model/extern.h"

namespace {

representation* Slot(uint16_t wAttr, uint16_t wWin) {
  return wAttr < kMaxAttractors && wWin < kMaxViews ? &Attractor[wAttr].repr[wWin] : nullptr;
}

}  // namespace

ViewRegion TakeRegion(uint16_t wAttr, uint16_t wWin) {
  ViewRegion out{};
  const representation* r = Slot(wAttr, wWin);
  if (!r) return out;
  out.dConMin = r->dConMin;
  out.dConMax = r->dConMax;
  out.dVarMin = r->dVarMin;
  out.dVarMax = r->dVarMax;
  if (r->lpThree) {
    out.bThree = true;
    out.context = *r->lpThree;
  }
  return out;
}

void RestoreRegion(uint16_t wAttr, uint16_t wWin, const ViewRegion& v) {
  representation* r = Slot(wAttr, wWin);
  if (!r) return;
  NoteModelChange();
  r->dConMin = v.dConMin;
  r->dConMax = v.dConMax;
  r->dVarMin = v.dVarMin;
  r->dVarMax = v.dVarMax;
  // Both sides need a context: one taken from a slot without it is all zero and would wipe the
  // transform here.
  if (v.bThree && r->lpThree) *r->lpThree = v.context;
}

bool SameRegion(const ViewRegion& a, const ViewRegion& b) {
  const double ra[4] = {a.dConMin, a.dConMax, a.dVarMin, a.dVarMax};
  const double rb[4] = {b.dConMin, b.dConMax, b.dVarMin, b.dVarMax};
  // Once bThree is known to be equal, testing a's alone tells whether both contexts hold anything
  // to compare.
  if (!SameBits(ra, rb) || a.bThree != b.bThree) return false;
  if (!a.bThree) return true;
  const three& x = a.context;
  const three& y = b.context;
  const double tx[7] = {x.transx, x.transy, x.transz, x.zoom, x.x, x.y, x.z};
  const double ty[7] = {y.transx, y.transy, y.transz, y.zoom, y.x, y.y, y.z};
  return SameBits(x.Matrix, y.Matrix) && SameBits(tx, ty);
}

void RegionHistory::record(const ViewRegion& before, const ViewRegion& now) {
  if (SameRegion(before, now)) return;
  entries_.push_back(before);
  while (entries_.size() > kDepth) entries_.pop_front();
}

ViewRegion RegionHistory::pop() {
  // Copied out first, because pop_back destroys the element that back() refers to.
  const ViewRegion r = entries_.back();
  entries_.pop_back();
  return r;
}
