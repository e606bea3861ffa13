/*
 * Compares two density jobs field by field and gives up at the first difference; formula and start
 * counts are matched before they bound a loop or a memcmp over both jobs.
 */
#include "engine/densitychange.h"

#include <cstring>

#include "formula/samebits.h"

namespace {

bool SameList(const value (&a)[kListCells], const value (&b)[kListCells]) {
  for (int c = 0; c < kListCells; ++c) {
    if (a[c].bExist != b[c].bExist) return false;
    // A variable's cell holds wherever the last step left it.
    if (a[c].bExist != kCellVariable && !SameBits(a[c], b[c])) return false;
  }
  return true;
}

}  // namespace

bool SameDensityWork(const DensityJob& a, const DensityJob& b) {
  if (a.count != b.count || a.flow != b.flow || !SameBits(a.dt, b.dt)) return false;
  if (a.integrator != b.integrator || !SameBits(a.tolerance, b.tolerance)) return false;
  for (int i = 0; i < a.count && i < kMaxFormulas; ++i) {
    if (a.hasTree[i] != b.hasTree[i] || a.letters[i] != b.letters[i]) return false;
    // Tree cells count only where both jobs have a tree.
    if (a.hasTree[i] && !SameBits(a.trees[i], b.trees[i])) return false;
  }
  if (!SameList(a.list, b.list) || a.starts != b.starts) return false;
  // Only the start points in use are compared: with starts at 2, the first 2 * kCoords doubles,
  // since CopyDensityJob copies the whole array, spare points included.
  if (std::memcmp(a.start, b.start, sizeof(double) * kCoords * size_t(a.starts)) != 0) return false;
  if (a.type != b.type || a.coordX != b.coordX || a.coordY != b.coordY || a.coordZ != b.coordZ)
    return false;
  const double ra[4] = {a.xLo, a.xHi, a.yLo, a.yHi}, rb[4] = {b.xLo, b.xHi, b.yLo, b.yHi};
  if (!SameBits(ra, rb) || !SameBits(a.projection, b.projection) || a.laneCell != b.laneCell)
    return false;
  // cellsWide and cellsHigh need no test of their own, being width and height times supersample.
  return a.supersample == b.supersample && a.width == b.width && a.height == b.height &&
         a.transient == b.transient && a.lines == b.lines && a.weight == b.weight &&
         a.colorBy == b.colorBy && a.colorCoord == b.colorCoord && a.depth == b.depth;
}
