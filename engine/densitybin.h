// How a density run's steps reach its cells: the mapping of a 2D or 3D job onto
// the cells, a line's trace of splats, the value layers' sums and the depth
// layer. Internal to engine/density.cpp, whose counting loops they inline.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/colorby.h"
#include "engine/density.h"
#include "engine/shade.h"
#include "engine/splat.h"
#include "view/3d.h"
#include "view/mapping.h"

namespace densitybin {

// A cell index along one axis: floor(x) when 0 <= x < n, else -1.
inline int CellOf(double x, int n) {
  return x >= 0.0 && x < double(n) ? static_cast<int>(x) : -1;
}

// A worker's own cells as a sink of hits.
struct OwnCells {
  uint32_t* cells;
  void operator()(size_t c, uint32_t w) const { cells[c] += w; }
};

// Where a density run's orbits count: the mapping of a 2D or 3D job, and the
// sink the hits go to (a worker's own cells or its share of shared ones).
template <class Sink>
struct Binner {
  const DensityJob& j;
  Sink& cells;
  int W, H;
  double S, xlo, xspan, ylo, yspan, cx, cy;
  DepthCell* depth = nullptr;  // a 3D run's depth layer, if it keeps one
  int depthWide = 0, depthHigh = 0;
  double perBlock = 0;  // blocks per cell
  Binner(const DensityJob& job, Sink& c)
      : j(job), cells(c), W(job.cellsWide), H(job.cellsHigh), S(job.supersample),
        xlo(job.xLo), xspan(job.xHi - job.xLo), ylo(job.yLo), yspan(job.yHi - job.yLo),
        cx(S * (job.width / 2)), cy(S * (job.height / 2)) {}
  // Counts go with their depths into these (empty: no depth layer).
  Binner& KeepDepth(DepthCell* layer) {
    if (layer) {
      depth = layer;
      depthWide = DepthBlocks(j.width);
      depthHigh = DepthBlocks(j.height);
      perBlock = 1.0 / (S * kDepthBlock);
    }
    return *this;
  }
  // The depth block of (u, v) on the cells, or null off them.
  DepthCell* Block(double u, double v) const {
    if (CellOf(u, W) < 0 || CellOf(v, H) < 0) return nullptr;
    const int bx = std::min(int(u * perBlock), depthWide - 1);
    const int by = std::min(int(v * perBlock), depthHigh - 1);
    return &depth[size_t(by) * size_t(depthWide) + size_t(bx)];
  }
  // The depth of the point (x, y, z) into its block.
  void Depth(DepthCell& c, double x, double y, double z) const {
    ++c.hits;
    // A point far behind the picture still lands on it (its offsets shrink);
    // its depth is held where the sums keep room.
    const double d = std::clamp(ViewDepth(j.projection, x, y, z), -kDepthBound, kDepthBound);
    c.sum += int64_t(d * kDepthUnits);
  }
  // A 2D view's cell of (x, y) as an index, or -1.
  int Cell(double x, double y) const {
    const int cx0 = CellOf(W * ((x - xlo) / xspan), W);
    const int cy0 = CellOf(H * ((y - ylo) / yspan), H);
    return cx0 >= 0 && cy0 >= 0 ? cy0 * W + cx0 : -1;
  }
  void Count(double x, double y, double z) const {
    int cx0, cy0;
    if (j.type == kView3D) {
      double dx, dy;
      if (!ProjectOffset(j.projection, x, y, z, dx, dy)) return;
      cx0 = CellOf(cx + S * dx, W);
      cy0 = CellOf(cy + S * dy, H);
      if (depth && cx0 >= 0 && cy0 >= 0) Depth(*Block(cx + S * dx, cy + S * dy), x, y, z);
    } else {
      cx0 = CellOf(W * ((x - xlo) / xspan), W);
      cy0 = CellOf(H * ((y - ylo) / yspan), H);
    }
    if (cx0 >= 0 && cy0 >= 0) cells(size_t(cy0) * size_t(W) + size_t(cx0), 1);
  }
  // The continuous cell position of a point (for line splats); false where it
  // has none (behind the 3D eye, not finite).
  bool Place(double x, double y, double z, double& u, double& v) const {
    if (j.type == kView3D) {
      double dx, dy;
      if (!ProjectOffset(j.projection, x, y, z, dx, dy)) return false;
      u = cx + S * dx;
      v = cy + S * dy;
    } else {
      u = W * ((x - xlo) / xspan);
      v = H * ((y - ylo) / yspan);
    }
    return std::isfinite(u) && std::isfinite(v);
  }
  bool Alive(const double* p, int stride = 1) const {
    bool alive = std::isfinite(p[j.coordX * stride]) && std::isfinite(p[j.coordY * stride]);
    if (j.type == kView3D) alive = alive && std::isfinite(p[j.coordZ * stride]);
    return alive;
  }
};

// An orbit's last place in the cells, for the segment of its next step.
struct Trace {
  double u = 0, v = 0;
  bool placed = false;
  template <class Sink>
  void Start(const Binner<Sink>& bin, const double* p) {
    placed = bin.Place(p[bin.j.coordX], p[bin.j.coordY],
                       bin.j.type == kView3D ? p[bin.j.coordZ] : 0, u, v);
  }
  // The segment to (x, y, z), in units added.
  template <class Sink>
  uint64_t To(const Binner<Sink>& bin, double x, double y, double z) {
    double nu, nv;
    if (!bin.Place(x, y, z, nu, nv)) {
      placed = false;
      return 0;
    }
    // The depth's block is fetched while the segment is laid.
    DepthCell* block = bin.depth ? bin.Block(nu, nv) : nullptr;
    if (block) __builtin_prefetch(block, 1);
    const uint64_t added = placed ? SplatSegmentInto(bin.cells, bin.W, bin.H, u, v, nu, nv, bin.j.weight) : 0;
    if (block) bin.Depth(*block, x, y, z);
    u = nu;
    v = nv;
    placed = true;
    return added;
  }
};

// Colour by: an orbit's last step, for the quantity of its next.
struct Motion {
  double prev[kCoords];
  double u = 0, v = 0;  // its place in the cells
  bool placed = false;
  uint64_t index = 0;  // the next step's
};

// A colour-by step's hits: its count's units to the cells, and as many times its
// quantity to the value layers.
template <class Sink>
struct ValuedHits {
  Sink& cells;
  uint64_t* values;
  size_t n;
  int layers;
  const int64_t* q;
  void operator()(size_t c, uint32_t w) const {
    cells(c, w);
    for (int k = 0; k < layers; ++k) values[size_t(k) * n + c] += uint64_t(w) * uint64_t(q[k]);
  }
};

// Each step's quantity into the value layers beside its count or its segment.
template <class Sink>
struct Valuer {
  const Binner<Sink>& bin;
  uint64_t* values;
  size_t cells;
  int count, layers;
  ColorBy by;
  int coord;
  ValueScale scale;
  Valuer(const Binner<Sink>& b, uint64_t* v, int c)
      : bin(b), values(v), cells(size_t(b.W) * size_t(b.H)), count(c),
        layers(ValueLayers(b.j.colorBy)), by(b.j.colorBy), coord(b.j.colorCoord),
        scale(b.j.valueScale) {}
  // p[i * stride]: the orbit's point before the chunk.
  void Start(Motion& m, const double* p, size_t stride, uint64_t index) const {
    for (int i = 0; i < count; ++i) m.prev[i] = p[size_t(i) * stride];
    m.placed = Place(p, stride, m.u, m.v);
    m.index = index;
  }
  bool Place(const double* q, size_t stride, double& u, double& v) const {
    const DensityJob& j = bin.j;
    return bin.Place(q[size_t(j.coordX) * stride], q[size_t(j.coordY) * stride],
                     j.type == kView3D ? q[size_t(j.coordZ) * stride] : 0, u, v);
  }
  // The step to q (q[i * stride]); returns a line splat's units.
  uint64_t Step(Motion& m, const double* q, size_t stride) const {
    double u = 0, v = 0;
    const bool placed = Place(q, stride, u, v);
    int64_t fix[2] = {0, 0};
    switch (by) {
      case ColorBy::kSpeed:
        fix[0] = scale.Fix(StepLength(m.prev, q, stride, count));
        break;
      case ColorBy::kDirection:
        // The unit vector of the motion on the picture, up positive; a step
        // that does not move on it adds nothing to the circular mean.
        if (placed && m.placed) {
          const double du = u - m.u, dv = m.v - v, len2 = du * du + dv * dv;
          if (len2 > 0) {
            const double k = kValueUnits / std::sqrt(len2);
            fix[0] = ValueScale::RoundFixed(k * du);
            fix[1] = ValueScale::RoundFixed(k * dv);
          }
        }
        break;
      case ColorBy::kAge:
        fix[0] = scale.Fix(double(m.index));
        break;
      case ColorBy::kCoord:
        fix[0] = scale.Fix(q[size_t(coord) * stride]);
        break;
      case ColorBy::kDensity:
        break;
    }
    ValuedHits<Sink> hits{bin.cells, values, cells, layers, fix};
    uint64_t units = 0;
    if (bin.j.lines) {
      if (placed && m.placed)
        units = SplatSegmentInto(hits, bin.W, bin.H, m.u, m.v, u, v, bin.j.weight);
    } else if (placed) {
      const int cx = CellOf(u, bin.W), cy = CellOf(v, bin.H);
      if (cx >= 0 && cy >= 0) hits(size_t(cy) * size_t(bin.W) + size_t(cx), 1);
    }
    for (int i = 0; i < count; ++i) m.prev[i] = q[size_t(i) * stride];
    m.u = u;
    m.v = v;
    m.placed = placed;
    ++m.index;
    return units;
  }
};

}  // namespace densitybin
