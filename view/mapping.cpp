#include "view/mapping.h"

#include <cmath>

#include "model/extern.h"
#include "model/lifecycle.h"
#include "view/3d.h"
#include "view/iterate.h"

bool Map2D(const representation& r, uint16_t widthpix, uint16_t heightpix, double x, double y,
           int& kpix, int& ypix) {
  const bool kx = MapAxis(x, r.dConMin, r.dConMax, widthpix, kpix);
  const bool ky = MapAxis(y, r.dVarMin, r.dVarMax, heightpix, ypix);
  return kx && ky;
}

bool Map3D(LPTHREE t, uint16_t widthpix, uint16_t heightpix, double x, double y, double z,
           int& kpix, int& ypix) {
  kpix = ypix = 0;
  if (!t || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
  int16_t X, Y;
  TRANSFORM(t, x, y, z, &X, &Y);
  kpix = X + widthpix / 2;
  ypix = Y + heightpix / 2;
  // The centre moves an offset near the 16-bit limit beyond it: such a pixel would
  // wrap on the surface, so it is dropped like a 2D one.
  return kpix >= -32768 && kpix <= 32767 && ypix >= -32768 && ypix <= 32767;
}

void ZoomRegion(representation& r, uint16_t widthpix, uint16_t heightpix, uint16_t xa,
                uint16_t ya, uint16_t xb, uint16_t yb) {
  // Everything from the region before the zoom.
  const double kmin = r.dConMin, ymin = r.dVarMin;
  const double kampli = r.dConMax - r.dConMin, yampli = r.dVarMax - r.dVarMin;
  const unsigned w = widthpix, h = heightpix;
  r.dConMin = kmin + unsigned(xa) * (kampli / w);
  r.dVarMin = ymin + unsigned(ya) * (yampli / h);
  r.dConMax = kmin + unsigned(xb) * (kampli / w);
  r.dVarMax = ymin + unsigned(yb) * (yampli / h);
}

namespace {

// Whether the attractor can be iterated at all: the pre-run needs its list.
bool Computable(const attraktor& a) {
  return a.bUsed != kSlotFree && a.hVarConstList != nullptr && a.wDimension >= 1 &&
         a.wDimension <= kMaxFormulas && a.wNumStart < kMaxStarts;
}

struct Bounds2D {
  double dXL = 1000000, dYL = 1000000;
  double dXH = -1000000, dYH = -1000000;
};

struct Bounds3D {
  int16_t wXL = 30000, wYL = 30000;
  int16_t wXH = -30000, wYH = -30000;
};

void FitZoom(const ViewState& v, LPTHREE t, const Bounds3D& b) {
  // Nothing to fit to: no point, or all on one column or row.
  if (b.wXH <= b.wXL || b.wYH <= b.wYL) return;
  const double factorX = double(v.widthpix) / double(int(b.wXH) - int(b.wXL));
  const double factorY = double(v.heightpix) / double(int(b.wYH) - int(b.wYL));
  const double factor = factorX < factorY ? factorX : factorY;
  if (!std::isfinite(factor) || !(factor > 0)) return;
  ZOOM(t, factor);
}

}  // namespace

void FirstThousand(uint16_t wAttr, uint16_t wWin) {
  if (wAttr >= kMaxAttractors || wWin >= kMaxViews) return;
  ViewState* v = SlotView(wAttr, wWin);
  if (!v) return;
  attraktor& a = Attractor[wAttr];
  const bool locked = a.bStatus == kIdle;
  if (locked) LockAttractor(wAttr);

  const uint16_t type = v->wType;
  LPTHREE three = a.repr[wWin].lpThree;
  // A 3D view without its context has nothing to fit.
  if (Computable(a) && a.lpVarConstList && (type != kView3D || three)) {
    const int x = Coord(v->wCoor1), y = Coord(v->wCoor2), z = Coord(v->wCoor3);
    const uint32_t steps = v->dwNumPoints < kPreRunSteps ? v->dwNumPoints : kPreRunSteps;
    Bounds2D b2;
    Bounds3D b3;
    if (type == kView3D) {
      PREPAREDRAWING(three);
      ScalingPreRun(wAttr, steps, [&](uint32_t, uint16_t, const double* p) {
        if (!std::isfinite(p[x]) || !std::isfinite(p[y]) || !std::isfinite(p[z])) return;
        int16_t kpix, ypix;
        TRANSFORM(three, p[x], p[y], p[z], &kpix, &ypix);
        if (kpix < b3.wXL) b3.wXL = kpix;
        if (kpix > b3.wXH) b3.wXH = kpix;
        if (ypix < b3.wYL) b3.wYL = ypix;
        if (ypix > b3.wYH) b3.wYH = ypix;
      });
      FitZoom(*v, three, b3);
    } else {
      const bool both = type == kView2D;
      ScalingPreRun(wAttr, steps, [&](uint32_t, uint16_t, const double* p) {
        // Infinities would stretch the region beyond use; NaN compares false anyway.
        if (both && std::isfinite(p[y])) {
          if (p[y] > b2.dYH) b2.dYH = p[y];
          if (p[y] < b2.dYL) b2.dYL = p[y];
        }
        if (std::isfinite(p[x])) {
          if (p[x] > b2.dXH) b2.dXH = p[x];
          if (p[x] < b2.dXL) b2.dXL = p[x];
        }
      });
      // A bifurcation view measures its x bounds and keeps its region.
      // The box takes the region's orientation on each axis: a view the right way
      // up, or mirrored, stays so.
      if (both && b2.dXH > b2.dXL && b2.dYH > b2.dYL) {
        representation& r = a.repr[wWin];
        const bool xMirrored = r.dConMin > r.dConMax, yUp = YUp(r);
        r.dConMin = xMirrored ? b2.dXH : b2.dXL;
        r.dConMax = xMirrored ? b2.dXL : b2.dXH;
        r.dVarMin = yUp ? b2.dYH : b2.dYL;
        r.dVarMax = yUp ? b2.dYL : b2.dYH;
      }
    }
  }

  UpdateXDlg(wAttr, wWin);
  if (locked) UnlockAttractor(wAttr);
}
