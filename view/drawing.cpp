#include "view/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "model/extern.h"
#include "model/frontend.h"
#include "view/3d.h"
#include "view/columnpixels.h"
#include "view/iterate.h"
#include "view/mapping.h"

namespace {

constexpr COLORREF kScaleColor = RGB(255, 0, 0);
constexpr COLORREF kBoxColor = RGB(64, 64, 64);
// A drag shorter than this on both axes is a click, not a zoom.
constexpr int kMinZoomDrag = 15;

char AxisLetter(const attraktor& a, uint16_t wCoor) {
  const char c = a.formel[Coord(wCoor)][0];
  return c >= 'a' && c <= 'z' ? c : '?';
}

bool FitsInt16(int v) { return v >= INT16_MIN && v <= INT16_MAX; }

// The "Axis" box of the justify dialog decides, else the command dialog's.
bool AxesWanted() {
  if (hJustifyDlg) return UI().isDialogButtonChecked(hJustifyDlg, kCmdAxisBox);
  if (hCentralDlg) return UI().isDialogButtonChecked(hCentralDlg, kCmdAxisBox);
  return false;
}

// The closed outline through the kept corners of the orbits, offset by (ox, oy).
void DrawPolygon(DC& dc, const attraktor& a, const bool* lifted, int orbits, int ox, int oy,
                 COLORREF color) {
  int first = -1;
  for (int s = 0; s < orbits && first < 0; ++s)
    if (!lifted[s]) first = s;
  if (first < 0) return;
  dc.SelectPen(color);
  dc.MoveTo(a.k1pix[first] + ox, a.y1pix[first] + oy);
  for (int s = first + 1; s < orbits; ++s)
    if (!lifted[s]) dc.LineTo(a.k1pix[s] + ox, a.y1pix[s] + oy);
  dc.LineTo(a.k1pix[first] + ox, a.y1pix[first] + oy);
}

// One tick of a 2D or 3D run. map(point, kpix, ypix) gives the pixel of a point;
// k1pix/y1pix keep pixels relative to (ox, oy).
template <class Map>
bool OrbitTick(ViewState& v, DC& dc, attraktor& a, int ox, int oy, Map&& map) {
  // An orbit whose last point did not map (or that has drawn nothing yet in this
  // run) starts no line, and its corner is left out of a polygon.
  bool* lifted = a.bNoPixel;
  if (v.dwActPoint == 0) std::fill(lifted, lifted + kMaxStarts, true);
  const int orbits = OrbitCount(a);
  // The pixel of a point relative to the origin, if it has one.
  auto corner = [&](const double* p, int& k, int& y) {
    return map(p, k, y) && FitsInt16(k - ox) && FitsInt16(y - oy);
  };
  bool ended;
  if (v.wMode == kModeLines) {
    ended = RunTick(v.wAttr, v, [&](uint32_t step, uint16_t s, const double* p) {
      int k, y;
      if (s >= kMaxStarts) return;
      if (!corner(p, k, y)) {
        lifted[s] = true;  // the next point that maps starts a new segment
        return;
      }
      if (step != 0 && !lifted[s]) {
        dc.SelectPen(rgbPalette[s]);
        dc.MoveTo(a.k1pix[s] + ox, a.y1pix[s] + oy);
        dc.LineTo(k, y);
      }
      a.k1pix[s] = int16_t(k - ox);
      a.y1pix[s] = int16_t(y - oy);
      lifted[s] = false;
    });
  } else if (v.wMode == kModePolygons) {
    bool stepped = false;
    ended = RunTick(v.wAttr, v, [&](uint32_t, uint16_t s, const double* p) {
      if (s >= kMaxStarts) return;
      if (s == 0) {
        // The previous polygon goes before the new corners replace its own.
        DrawPolygon(dc, a, lifted, orbits, ox, oy, hBkgColor);
        stepped = true;
      }
      int k, y;
      lifted[s] = !corner(p, k, y);
      if (!lifted[s]) {
        a.k1pix[s] = int16_t(k - ox);
        a.y1pix[s] = int16_t(y - oy);
      }
    });
    if (stepped) DrawPolygon(dc, a, lifted, orbits, ox, oy, rgbPalette[0]);
  } else {
    // A tick's points in one call: at most 25 steps of every orbit.
    DC::Pixel pixels[kStepsPerTick * kMaxStarts];
    int n = 0;
    ended = RunTick(v.wAttr, v, [&](uint32_t, uint16_t s, const double* p) {
      int k, y;
      if (s < kMaxStarts && map(p, k, y) && n < int(kStepsPerTick * kMaxStarts))
        pixels[n++] = DC::Pixel{k, y, rgbPalette[s]};
    });
    dc.SetPixels(pixels, n);
  }
  if (ended) v.dwActPoint = 0;
  return ended;
}

// The box around the finite points of the scaling pre-run, drawn through the
// view's context. Overwrites dPoint, so it runs before the run resets the orbits.
void DrawCube(const ViewState& v, DC& dc, LPTHREE t) {
  const int c[3] = {Coord(v.wCoor1), Coord(v.wCoor2), Coord(v.wCoor3)};
  double lo[3] = {}, hi[3] = {};
  bool any = false;
  ScalingPreRun(v.wAttr, std::min(v.dwNumPoints, kPreRunSteps),
                [&](uint32_t, uint16_t, const double* p) {
                  const double q[3] = {p[c[0]], p[c[1]], p[c[2]]};
                  if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2]))
                    return;
                  for (int i = 0; i < 3; ++i) {
                    lo[i] = any ? std::min(lo[i], q[i]) : q[i];
                    hi[i] = any ? std::max(hi[i], q[i]) : q[i];
                  }
                  any = true;
                });
  if (!any) return;
  // Corner i takes hi on axis b where bit b of i is set.
  int px[8], py[8];
  bool ok[8];
  for (int i = 0; i < 8; ++i)
    ok[i] = Map3D(t, v.widthpix, v.heightpix, i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1],
                  i & 4 ? hi[2] : lo[2], px[i], py[i]);
  const COLORREF old = dc.SelectPen(kBoxColor);
  for (int i = 0; i < 8; ++i)
    for (int b = 1; b < 8; b <<= 1) {
      const int j = i | b;
      if ((i & b) || !ok[i] || !ok[j]) continue;
      dc.MoveTo(px[i], py[i]);
      dc.LineTo(px[j], py[j]);
    }
  dc.SelectPen(old);
}

bool BifuTick(ViewState& v, DC& dc, attraktor& a) {
  if (v.wProgress >= v.widthpix) return true;
  const uint16_t kpix = v.wProgress;
  const representation& r = a.repr[v.wWin];
  // A long column goes on where the last tick left it, unless the view was resized
  // or restarted meanwhile.
  const uint32_t key = PackPoint(kpix, v.widthpix);
  if (v.dwColumnKey != key) v.qwColumnStep = 0;
  const uint64_t total = uint64_t(v.dwUF) + v.dwNumPoints;
  const uint64_t from = v.qwColumnStep, to = std::min(total, from + kBifuStepsPerTick);
  if (dc.HasColumnWrites()) {
    // A column has only heightpix rows: collect them, write each once.
    static ColumnPixels pixels;
    pixels.Reset(v.heightpix);
    BifuColumnSteps(v.wAttr, v, kpix, from, to, [&](uint32_t, double y) {
      int ypix;
      if (MapBifuRow(r, v.heightpix, y, ypix)) pixels.Add(ypix);
    });
    pixels.Draw(dc, kpix, kBifuColor);
  } else {
    BifuColumnSteps(v.wAttr, v, kpix, from, to, [&](uint32_t, double y) {
      int ypix;
      if (MapBifuRow(r, v.heightpix, y, ypix)) dc.SetPixel(kpix, ypix, kBifuColor);
    });
  }
  v.dwColumnKey = key;
  v.qwColumnStep = to < total ? to : 0;
  if (to == total) v.wProgress = uint16_t(kpix + 1);
  return false;
}

bool Tick2D(ViewState& v, DC& dc, attraktor& a) {
  const representation& r = a.repr[v.wWin];
  const int cx = Coord(v.wCoor1), cy = Coord(v.wCoor2);
  return OrbitTick(v, dc, a, 0, 0, [&](const double* p, int& k, int& y) {
    return Map2D(r, v.widthpix, v.heightpix, p[cx], p[cy], k, y);
  });
}

bool Tick3D(ViewState& v, DC& dc, attraktor& a) {
  const LPTHREE t = a.repr[v.wWin].lpThree;
  if (!t) {  // a view whose context could not be made has nothing to draw
    v.dwActPoint = 0;
    return true;
  }
  const int16_t cx = int16_t(v.widthpix / 2), cy = int16_t(v.heightpix / 2);
  const char l1 = AxisLetter(a, v.wCoor1), l2 = AxisLetter(a, v.wCoor2),
             l3 = AxisLetter(a, v.wCoor3);
  if (v.dwActPoint == 0) {
    PREPAREDRAWING(t);
    if (AxesWanted()) SCALE(dc, t, l1, l2, l3, cx, cy);
    if (v.wMode == kModeCube) DrawCube(v, dc, t);
  }
  if (v.wMode == kModePolygons) SCALE(dc, t, l1, l2, l3, cx, cy);
  const int c1 = Coord(v.wCoor1), c2 = Coord(v.wCoor2), c3 = Coord(v.wCoor3);
  return OrbitTick(v, dc, a, cx, cy, [&](const double* p, int& k, int& y) {
    return Map3D(t, v.widthpix, v.heightpix, p[c1], p[c2], p[c3], k, y);
  });
}

bool ZoomableView(const ViewState& v) {
  return (v.wType == kViewBifurcation || v.wType == kView2D) && v.wAttr < kMaxAttractors &&
         v.wWin < kMaxViews;
}

// Draws an outline in R2_NOT, so that the same outline drawn again restores the picture.
void InvertOutline(DC& dc, uint32_t lt, uint32_t rb) {
  const int old = dc.SetROP2(R2_NOT);
  FrameRectPen(dc, lt, rb);
  dc.SetROP2(old);
}

}  // namespace

bool DrawTick(ViewState& v, DC& dc) {
  if (v.wRun == uint16_t(kIdle)) return false;  // a tick queued before the stop
  if (v.wAttr >= kMaxAttractors || v.wWin >= kMaxViews) return true;
  attraktor& a = Attractor[v.wAttr];
  // Without a locked list there is nothing to compute with.
  if (!a.lpVarConstList) {
    v.dwActPoint = 0;
    return true;
  }
  switch (v.wType) {
    case kViewBifurcation:
      return BifuTick(v, dc, a);
    case kView2D:
      return Tick2D(v, dc, a);
    case kView3D:
      return Tick3D(v, dc, a);
    default:
      return true;
  }
}

void FrameRectPen(DC& dc, uint32_t dwLT, uint32_t dwRB) {
  const int x1 = PointX(dwLT), y1 = PointY(dwLT);
  const int x2 = PointX(dwRB), y2 = PointY(dwRB);
  dc.MoveTo(x1, y1);
  dc.LineTo(x2, y1);
  dc.LineTo(x2, y2);
  dc.LineTo(x1, y2);
  dc.LineTo(x1, y1);
}

void ZoomButtonDown(ViewState& v, DC&, uint16_t x, uint16_t y) {
  if (!ZoomableView(v)) return;
  v.wDrag = 2;
  v.dwLT = v.dwRB = PackPoint(x, y);
}

void ZoomMouseMove(ViewState& v, DC& dc, uint16_t x, uint16_t y, bool leftButtonDown) {
  if (!ZoomableView(v) || v.wDrag != 2) return;
  if (!leftButtonDown) {  // released outside the window: the drag is abandoned
    v.wDrag = 0;
    InvertOutline(dc, v.dwLT, v.dwRB);
    return;
  }
  const int old = dc.SetROP2(R2_NOT);
  FrameRectPen(dc, v.dwLT, v.dwRB);
  v.dwRB = PackPoint(x, y);
  FrameRectPen(dc, v.dwLT, v.dwRB);
  dc.SetROP2(old);
}

bool ZoomButtonUp(ViewState& v, DC& dc) {
  if (!ZoomableView(v) || v.wDrag != 2) return false;
  v.wDrag = 1;
  InvertOutline(dc, v.dwLT, v.dwRB);
  const uint16_t xa = PointX(v.dwLT), ya = PointY(v.dwLT);
  const uint16_t xb = PointX(v.dwRB), yb = PointY(v.dwRB);
  if (std::abs(int(xb) - int(xa)) < kMinZoomDrag && std::abs(int(yb) - int(ya)) < kMinZoomDrag)
    return false;
  ZoomRegion(Attractor[v.wAttr].repr[v.wWin], v.widthpix, v.heightpix, xa, ya, xb, yb);
  UpdateXDlg(v.wAttr, v.wWin);
  return true;
}

void Scale2D(DC& dc, int right, int bottom, double dConMin, double dConMax, double dVarMin,
             double dVarMax, char cXcor, char cYcor) {
  const int r = right, b = bottom;
  const COLORREF old = dc.SelectPen(kScaleColor);
  dc.MoveTo(10, 17);
  dc.LineTo(5, 17);
  dc.LineTo(5, b - 17);
  dc.LineTo(r - 17, b - 17);
  dc.LineTo(r - 17, b - 22);
  dc.MoveTo(r / 2, b - 22);
  dc.LineTo(r / 2, b - 17);
  dc.MoveTo(5, b / 2);
  dc.LineTo(10, b / 2);

  char text[400];
  auto number = [&](int x, int y, double value) {
    std::snprintf(text, sizeof text, "%lf", value);
    dc.TextOut(x, y, text);
  };
  number(12, b - 15, dConMin);
  number(r - 75, b - 15, dConMax);
  number(r / 2 - 30, b - 15, (dConMax - dConMin) / 2 + dConMin);
  number(12, 9, dVarMin);
  number(12, b - 36, dVarMax);
  number(12, b / 2 - 8, (dVarMax - dVarMin) / 2 + dVarMin);
  std::snprintf(text, sizeof text, "%c", cXcor);
  dc.TextOut(r - 13, b - 26, text);
  std::snprintf(text, sizeof text, "%c", cYcor);
  dc.TextOut(5, 1, text);
  dc.SelectPen(old);
}
