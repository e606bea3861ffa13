#include "engine/splat.h"

namespace {

struct PlainCells {
  uint32_t* cells;
  void operator()(size_t c, uint32_t w) const { cells[c] += w; }
};

// A colour-by run's cells and value layers (engine/colorby.h).
struct ValuedCells {
  uint32_t* cells;
  uint64_t* values;
  size_t n;
  int layers;
  const int64_t* q;
  void operator()(size_t c, uint32_t w) const {
    cells[c] += w;
    for (int k = 0; k < layers; ++k) values[size_t(k) * n + c] += uint64_t(w) * uint64_t(q[k]);
  }
};

}  // namespace

uint64_t SplatSegment(uint32_t* cells, int W, int H, double x0, double y0, double x1,
                      double y1, SplatWeight weight) {
  PlainCells sink{cells};
  return SplatSegmentInto(sink, W, H, x0, y0, x1, y1, weight);
}

uint64_t SplatSegmentValues(uint32_t* cells, uint64_t* values, int layers, const int64_t* q,
                            int W, int H, double x0, double y0, double x1, double y1,
                            SplatWeight weight) {
  ValuedCells sink{cells, values, size_t(W) * size_t(H), layers, q};
  return SplatSegmentInto(sink, W, H, x0, y0, x1, y1, weight);
}
