// World values to client pixels for each view type, the zoom rectangle's inverse
// mapping, and FirstThousand, the automatic scaling of 2D and 3D views.
//
// A value becomes a pixel by truncation toward zero, the division done before the
// multiplication: pix = trunc(size * ((v - lo) / (hi - lo))). A value that is not
// finite or whose pixel lies outside the 16-bit range maps to no pixel (false).
#pragma once

#include <cmath>
#include <cstdint>

#include "model/wglobal.h"
#include "view/viewstate.h"

// One axis in two halves, so that loops over many values can take the first for
// all of them at once: the position x = size * ((v - lo) / (hi - lo)), then its
// pixel trunc(x). trunc(x) lies in the 16-bit range exactly when -32769 < x < 32768;
// a value or quotient that is not finite makes x infinite or NaN and fails the
// test, so no other check is needed, and the conversion truncates as trunc does.
inline double AxisPosition(double v, double lo, double span, uint16_t size) {
  return unsigned(size) * ((v - lo) / span);
}
inline bool AxisPixel(double x, int& pix) {
  if (!(x > -32769.0 && x < 32768.0)) {
    pix = 0;
    return false;
  }
  pix = static_cast<int>(x);
  return true;
}
// One axis: v on [lo, hi] over size pixels. False when there is no pixel.
inline bool MapAxis(double v, double lo, double hi, uint16_t size, int& pix) {
  return AxisPixel(AxisPosition(v, lo, hi - lo, size), pix);
}

// Which way up a region draws. Rows grow downward from dVarMin (the "Top"), so a
// region the right way up, larger values higher, holds the larger y in dVarMin.
inline bool YUp(const representation& r) { return r.dVarMin > r.dVarMax; }
// Sets the region from ranges as a mathematician writes them: x from xMin at the
// left to xMax, y from yMin at the bottom to yMax at the top. A range given the
// other way round (xMin > xMax, yMin > yMax) mirrors the picture on that axis.
inline void SetRegionUp(representation& r, double xMin, double xMax, double yMin, double yMax) {
  r.dConMin = xMin;
  r.dConMax = xMax;
  r.dVarMin = yMax;
  r.dVarMax = yMin;
}

// 2D view: (x, y) on the region of r; rows grow downward from dVarMin.
bool Map2D(const representation& r, uint16_t widthpix, uint16_t heightpix, double x, double y,
           int& kpix, int& ypix);
// Bifurcation view: the row of a recorded value y.
inline bool MapBifuRow(const representation& r, uint16_t heightpix, double y, int& ypix) {
  return MapAxis(y, r.dVarMin, r.dVarMax, heightpix, ypix);
}
// 3D view: offsets from the centre through TRANSFORM (PREPAREDRAWING done), plus
// the centre (widthpix / 2, heightpix / 2). A point that is not finite, or whose
// pixel (centre plus offset) lies outside the 16-bit range, maps to none.
bool Map3D(LPTHREE t, uint16_t widthpix, uint16_t heightpix, double x, double y, double z,
           int& kpix, int& ypix);
// The same projection without its rounding: the offset from the centre, in
// pixels, of (x, y, z) through a prepared matrix P (PMatrix). False for a point
// behind the eye or not finite.
inline bool ProjectOffset(const double* P, double x, double y, double z, double& dx,
                          double& dy) {
  const double w = x * P[3] + y * P[7] + z * P[11] + P[15];
  if (!(w > 0) || !std::isfinite(x + y + z)) return false;
  dx = (x * P[0] + y * P[4] + z * P[8] + P[12]) / w;
  dy = (x * P[1] + y * P[5] + z * P[9] + P[13]) / w;
  return std::isfinite(dx) && std::isfinite(dy);
}

// The region after a zoom drag from corner (xa, ya) to (xb, yb), computed from the
// region before it. The corners are not ordered: a reversed drag mirrors the picture.
void ZoomRegion(representation& r, uint16_t widthpix, uint16_t heightpix, uint16_t xa,
                uint16_t ya, uint16_t xb, uint16_t yb);

// Fits the region of a 2D view, or the zoom of a 3D view, to the first
// min(dwNumPoints, 1000) steps of its orbits, then refreshes the command dialog.
// A measured extent that is empty, reversed or one pixel wide changes nothing, and
// points that are not finite do not enter the bounds.
void FirstThousand(uint16_t wAttr, uint16_t wWin);
