#include <cmath>
#include <cstring>

#include "view/3d.h"
#include "view/dc.h"

namespace {

// Element (row r, column c) of a matrix stored row by row.
inline double& At(double* m, int r, int c) { return m[4 * r + c]; }

// Depth of the eye: a point at depth d is scaled by kEye / (kEye + d).
constexpr double kEye = 2500.0;

// The coordinate axes SCALE draws: start x, y, z, end x, y, z per axis.
constexpr double WKPunkte[3][6] = {
    {-1, 0, 0, 5, 0, 0},
    {0, -1, 0, 0, 5, 0},
    {0, 0, -1, 0, 0, 5},
};

// The angle of the standard view's two half turns; the files hold its traces.
constexpr double kHalfTurn = 3.1415927;

void Identity(three& t) {
  std::memset(t.Matrix, 0, sizeof t.Matrix);
  for (int i = 0; i < 4; ++i) At(t.Matrix, i, i) = 1.0;
}

}  // namespace

void RESET3DCONTEXT(H3DCONTEXT h, int16_t mode) {
  if (!h) return;
  three& t = *h;
  Identity(t);
  switch (mode) {
    case 1:
      t.transx = t.transy = t.transz = 0;
      break;
    case 2:
      t.zoom = 1;
      ZOOM(&t, 11);
      break;
    case 4:
      t.transx = t.transy = t.transz = 0;
      t.zoom = 1;
      t.x = t.y = t.z = 0;
      ROTATION(&t, 'y', kHalfTurn);
      ROTATION(&t, 'z', kHalfTurn);
      ZOOM(&t, 11);
      break;
    default:
      // Mode 3 is never asked for; like 0 and 5 and above it only sets the identity.
      break;
  }
}

void PREPAREDRAWING(LPTHREE t) {
  if (!t) return;
  std::memcpy(t->PMatrix, t->Matrix, sizeof t->PMatrix);
  for (int r = 0; r < 4; ++r)
    At(t->PMatrix, r, 3) = At(t->Matrix, r, 3) + At(t->Matrix, r, 2) / kEye;
}

int16_t Int16Trunc(double v) {
  if (!std::isfinite(v)) return 0;
  const double w = std::trunc(v);
  // The 64-bit range is [-2^63, 2^63); anything beyond it has no integer value.
  if (w < -9223372036854775808.0 || w >= 9223372036854775808.0) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(w)));
}

void TRANSFORM(LPTHREE t, double x, double y, double z, int16_t* X, int16_t* Y) {
  int16_t px = 0, py = 0;
  if (t) {
    const double* P = t->PMatrix;
    double W = x * P[0 * 4 + 3] + y * P[1 * 4 + 3] + z * P[2 * 4 + 3] + P[3 * 4 + 3];
    if (W == 0) W = 1;
    const double U = x * P[0 * 4 + 0] + y * P[1 * 4 + 0] + z * P[2 * 4 + 0] + P[3 * 4 + 0];
    px = Int16Trunc(Int16Trunc(U) / W);
    const double V = x * P[0 * 4 + 1] + y * P[1 * 4 + 1] + z * P[2 * 4 + 1] + P[3 * 4 + 1];
    py = Int16Trunc(Int16Trunc(V) / W);
  }
  if (X) *X = px;
  if (Y) *Y = py;
}

void SCALE(DC& dc, LPTHREE t, char letter1, char letter2, char letter3, int16_t xCentre,
           int16_t yCentre) {
  if (!t) return;
  PREPAREDRAWING(t);
  const char letters[3] = {letter1, letter2, letter3};
  for (int k = 0; k < 3; ++k) {
    const double* p = WKPunkte[k];
    int16_t x1, y1, x2, y2;
    TRANSFORM(t, p[0], p[1], p[2], &x1, &y1);
    TRANSFORM(t, p[3], p[4], p[5], &x2, &y2);
    dc.MoveTo(x1 + xCentre, y1 + yCentre);
    dc.LineTo(x2 + xCentre, y2 + yCentre);
    const char text[2] = {letters[k], 0};
    dc.TextOut(x2 + xCentre, y2 + yCentre, text);
  }
}

void ROTATION(LPTHREE t, char axis, double angle) {
  if (!t) return;
  const double s = std::sin(angle), c = std::cos(angle);
  const double tx = t->transx, ty = t->transy, tz = t->transz;
  // Turn about the image of the world origin before the shift, keeping the shift.
  TRANSLATION(t, -tx, -ty, -tz);
  double* M = t->Matrix;
  switch (axis) {
    case 'x':
      for (int r = 0; r < 4; ++r) {
        const double m1 = At(M, r, 1), m2 = At(M, r, 2);
        At(M, r, 1) = c * m1 - s * m2;
        At(M, r, 2) = s * m1 + c * m2;
      }
      t->x += angle;
      break;
    case 'y':
      for (int r = 0; r < 4; ++r) {
        const double m0 = At(M, r, 0), m2 = At(M, r, 2);
        At(M, r, 0) = c * m0 + s * m2;
        At(M, r, 2) = c * m2 - s * m0;
      }
      t->y += angle;
      break;
    case 'z':
      for (int r = 0; r < 4; ++r) {
        const double m0 = At(M, r, 0), m1 = At(M, r, 1);
        At(M, r, 0) = c * m0 - s * m1;
        At(M, r, 1) = s * m0 + c * m1;
      }
      t->z += angle;
      break;
    default:
      break;
  }
  TRANSLATION(t, tx, ty, tz);
}

void ZOOM(LPTHREE t, double factor) {
  if (!t) return;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) At(t->Matrix, r, c) *= factor;
  t->zoom *= factor;
}

void TRANSLATION(LPTHREE t, double dx, double dy, double dz) {
  if (!t) return;
  double* M = t->Matrix;
  for (int r = 0; r < 4; ++r) {
    const double w = At(M, r, 3);
    At(M, r, 0) += dx * w;
    At(M, r, 1) += dy * w;
    At(M, r, 2) += dz * w;
  }
  t->transx += dx;
  t->transy += dy;
  t->transz += dz;
}
