/*
 * Runs the splat template over a caller's plain array of 32-bit cells.
 */
#include "engine/splat.h"

namespace {

struct PlainCells {
  uint32_t* cells;
  // Not atomic, so threads splatting at once need separate arrays.
  void operator()(size_t c, uint32_t w) const { cells[c] += w; }
};

}  // namespace

uint64_t SplatSegment(uint32_t* cells, int W, int H, double x0, double y0, double x1,
                      double y1, SplatWeight weight) {
  PlainCells sink{cells};
  return SplatSegmentInto(sink, W, H, x0, y0, x1, y1, weight);
}
