// What frames a view's picture (its display region, and for a 3D view its context)
// taken as one value, and the short history of it that Zoom Back steps back through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "view/3d.h"

struct ViewRegion {
  double dConMin, dConMax, dVarMin, dVarMax;
  bool bThree;    // the slot has a 3D context, copied whole into context
  three context;  // zero when bThree is false
};

// The framing of view slot wWin of attractor wAttr as it stands; all zero outside
// the tables.
ViewRegion TakeRegion(uint16_t wAttr, uint16_t wWin);
// Puts a framing back, the context byte for byte into a slot that has one.
void RestoreRegion(uint16_t wAttr, uint16_t wWin, const ViewRegion& r);
// Whether two framings draw the same picture: the region's values and the context's
// transform, shifts, zoom and angles compared bit for bit (a NaN region equals
// itself). The projection matrix is left out: PREPAREDRAWING derives it.
bool SameRegion(const ViewRegion& a, const ViewRegion& b);

// The framings a view had before its last zoom and justify steps, newest last.
class RegionHistory {
 public:
  static constexpr size_t kDepth = 32;

  // A step has just moved the framing from before to now: before is kept, unless
  // the step changed nothing. Beyond kDepth the oldest goes.
  void record(const ViewRegion& before, const ViewRegion& now);
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  // The framing before the last step, taken off the history. Only when not empty.
  ViewRegion pop();
  void clear() { entries_.clear(); }

 private:
  std::deque<ViewRegion> entries_;
};
