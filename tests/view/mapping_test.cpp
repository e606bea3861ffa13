#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/extern.h"
#include "model/lifecycle.h"
#include "support/model_fixture.h"
#include "view/3d.h"
#include "view/iterate.h"
#include "view/mapping.h"
#include "view/viewstate.h"

namespace {

// The con pair is the horizontal range and the var pair the vertical one. Value initialisation
// zeroes the other members, so no 3D context is attached.
representation Region(double conMin, double conMax, double varMin, double varMax) {
  representation r{};
  r.dConMin = conMin;
  r.dConMax = conMax;
  r.dVarMin = varMin;
  r.dVarMax = varMax;
  return r;
}

// --- The pure mappings -------------------------------------------------------------

TEST(MapAxisTest, Pixels) {
  // Divided by the width 1e-300 this exceeds the largest double, so the quotient is infinite
  // although value and bounds are finite.
  const double big = 1e300;
  const struct {
    const char* what;
    double v, lo, hi;
    uint16_t size;
    // When false, pix in the row is only a filler and is not compared.
    bool ok;
    int pix;
  } cases[] = {
      {"x 0.25 on -0.5..1.5", 0.25, -0.5, 1.5, 256, true, 96},
      {"y -1, the top edge", -1, -1, 1, 128, true, 0},
      {"y 0.5", 0.5, -1, 1, 128, true, 96},
      {"the high end is one beyond the last pixel", 1, -1, 1, 128, true, 128},
      {"reversed range mirrors", 0.5, 1, -1, 128, true, 32},
      {"left of the window truncates toward zero", -0.6, -0.5, 1.5, 256, true, -12},
      // 49 * (1 / 49) is just below 1, while (49 * 1) / 49 is 1.
      {"division before multiplication", 1, 0, 49, 49, true, 0},
      {"the size is unsigned", 0.5, 0, 1, 40000, true, 20000},
      {"the lowest 16-bit pixel", -32768, 0, 1, 1, true, -32768},
      {"the highest 16-bit pixel", 32767.5, 0, 1, 1, true, 32767},
      {"beyond 16 bits is dropped", 32768, 0, 1, 1, false, 0},
      {"below 16 bits is dropped", -32769, 0, 1, 1, false, 0},
      {"far outside", 1000, 0, 1, 256, false, 0},
      {"NaN", NAN, 0, 1, 256, false, 0},
      {"infinity", INFINITY, 0, 1, 256, false, 0},
      {"minus infinity", -INFINITY, 0, 1, 256, false, 0},
      {"zero-width region", 0.5, 0.5, 0.5, 256, false, 0},
      {"zero-width region off its point", 0.7, 0.5, 0.5, 256, false, 0},
      {"quotient overflows", big, 0, 1e-300, 256, false, 0},
      {"NaN bound", 0.5, NAN, 1, 256, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // No row expects 12345, so a call that reports success without storing a pixel is noticed.
    int pix = 12345;
    // The expected pixels follow (v - lo) / (hi - lo) * size, cut toward zero. For 0.25 on
    // -0.5..1.5 with 256 pixels that is 0.75 / 2 * 256 = 96.
    EXPECT_EQ(MapAxis(c.v, c.lo, c.hi, c.size, pix), c.ok);
    if (c.ok) {
      EXPECT_EQ(pix, c.pix);
    }
  }
}

TEST(MapAxisTest, MapsBothAxesOfTheRegion) {
  const representation r = Region(-0.5, 1.5, -1, 1);
  int k = -1, y = -1;
  // Here 0.75 / 2 * 256 and 1.5 / 2 * 128 both give 96, so this call alone would not show swapped
  // results; the failing calls below test each axis separately.
  EXPECT_TRUE(Map2D(r, 256, 128, 0.25, 0.5, k, y));
  EXPECT_EQ(k, 96);
  EXPECT_EQ(y, 96);
  EXPECT_TRUE(Map2D(r, 256, 128, -0.5, -1, k, y));
  EXPECT_EQ(k, 0);
  EXPECT_EQ(y, 0);
  // Either axis without a pixel drops the point.
  EXPECT_FALSE(Map2D(r, 256, 128, NAN, 0.5, k, y));
  EXPECT_FALSE(Map2D(r, 256, 128, 0.25, INFINITY, k, y));
  // Finite, but about 128 million pixels to the right, so the 16-bit limit drops it.
  EXPECT_FALSE(Map2D(r, 256, 128, 0.25, 1e6, k, y));

  // The bifurcation row uses the vertical range only.
  const representation b = Region(2, 4, 0, 1);
  // A quarter of 0..1 over 200 rows is row 50. The horizontal range 2..4 would have given -175.
  EXPECT_TRUE(MapBifuRow(b, 200, 0.25, y));
  EXPECT_EQ(y, 50);
  EXPECT_FALSE(MapBifuRow(b, 200, NAN, y));
  // A vertical range without height has no row, even for a value that lies exactly on it.
  EXPECT_FALSE(MapBifuRow(Region(2, 4, 1, 1), 200, 1, y));
}

// Expected pixels are the projected offset plus half the window size in integer division: 255 / 2
// is 127, and the 54 rows above the centre of 128 rows give 64 - 54 = 10.
TEST(Map3DTest, OffsetsFromTheWindowCentre) {
  H3DCONTEXT h = CREATE3DCONTEXT();
  RESET3DCONTEXT(h, 4);
  LPTHREE t = ThreeCells(h);
  PREPAREDRAWING(t);
  const struct {
    const char* what;
    uint16_t w, h;
    double x, y, z;
    bool ok;
    int k, row;
  } cases[] = {
      {"(0, 5, 0) is 54 rows above the centre", 256, 128, 0, 5, 0, true, 128, 10},
      {"odd sizes round the centre down", 255, 127, 0, 0, 0, true, 127, 63},
      {"the size is unsigned", 40000, 0, 0, 0, 0, true, 20000, 0},
      // Finite but huge: TRANSFORM's own rule gives 0 offsets, the point is kept.
      {"huge finite point", 256, 128, 1e300, 0, 0, true, 128, 64},
      {"x not finite", 256, 128, NAN, 0, 0, false, 0, 0},
      {"y not finite", 256, 128, 0, INFINITY, 0, false, 0, 0},
      {"z not finite", 256, 128, 0, 0, -INFINITY, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int k = -1, row = -1;
    EXPECT_EQ(Map3D(t, c.w, c.h, c.x, c.y, c.z, k, row), c.ok);
    if (c.ok) {
      EXPECT_EQ(k, c.k);
      EXPECT_EQ(row, c.row);
    }
  }
  // The pixel is the offset plus the centre, never wrapped: a pixel beyond the
  // 16-bit range is dropped, one just inside it is kept.
  ZOOM(t, 3000.0 / 11);
  // The zoom has changed, so the cells are prepared again before anything is projected.
  PREPAREDRAWING(t);
  int k = 0, row = 0;
  int16_t X, Y;
  TRANSFORM(t, 10, 0, 0, &X, &Y);
  // The offset must lie close to 32767, so that adding half a window can cross the limit and the
  // doubled sizes below still fit in 16 bits.
  EXPECT_GT(X, 29000);
  EXPECT_FALSE(Map3D(t, 65534, 100, 10, 0, 0, k, row));
  // Half this width is 32767 - X, so offset plus centre is exactly 32767. The width two larger,
  // tried next, gives 32768 and is refused.
  EXPECT_TRUE(Map3D(t, 2 * (32767 - X), 100, 10, 0, 0, k, row));
  EXPECT_EQ(k, 32767);
  EXPECT_FALSE(Map3D(t, 2 * (32768 - X), 100, 10, 0, 0, k, row));
  // A negative y projects below the centre, which takes the row to the same upper limit.
  TRANSFORM(t, 0, -10, 0, &X, &Y);
  EXPECT_GT(Y, 29000);
  EXPECT_FALSE(Map3D(t, 100, 2 * (32768 - Y), 0, -10, 0, k, row));
  DELETE3DCONTEXT(h);
  // A null cell pointer is refused; the cells of the deleted context are not used again.
  EXPECT_FALSE(Map3D(nullptr, 256, 128, 0, 0, 0, k, row));
}

// Corner a supplies the new minima and corner b the new maxima, each as min + pixel / size * (max
// - min). In the first row xa = 192 gives 0 + 192 / 256 * 2 = 1.5 and xb = 64 gives 0.5, so a drag
// to the left yields a reversed range.
TEST(ZoomRegionTest, InverseMappingOfTheDraggedCorners) {
  const struct {
    const char* what;
    representation before;
    uint16_t w, h, xa, ya, xb, yb;
    double conMin, conMax, varMin, varMax;
  } cases[] = {
      {"right to left and bottom to top mirror both axes", Region(0, 2, -1, 1), 256, 128, 192,
       64, 64, 32, 1.5, 0.5, 0, -0.5},
      {"top left to bottom right", Region(0, 2, -1, 1), 256, 128, 64, 32, 192, 96, 0.5, 1.5,
       -0.5, 0.5},
      {"the whole window is the same region", Region(-0.5, 1.5, 2, 6), 256, 128, 0, 0, 256, 128,
       -0.5, 1.5, 2, 6},
      {"a reversed region stays reversed", Region(2, 0, 1, -1), 256, 128, 64, 32, 192, 96, 1.5,
       0.5, 0.5, -0.5},
      {"sizes and corners are unsigned", Region(0, 1, 0, 1), 32768, 32768, 16384, 32768, 49152,
       16384, 0.5, 1.5, 1, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // ZoomRegion changes its argument in place, so the table row is copied first.
    representation r = c.before;
    ZoomRegion(r, c.w, c.h, c.xa, c.ya, c.xb, c.yb);
    // Exact comparison works because the pixel fractions are sums of powers of two, which doubles
    // hold without rounding.
    EXPECT_EQ(r.dConMin, c.conMin);
    EXPECT_EQ(r.dConMax, c.conMax);
    EXPECT_EQ(r.dVarMin, c.varMin);
    EXPECT_EQ(r.dVarMax, c.varMax);
  }
}

// --- FirstThousand -------------------------------------------------------------------

class FirstThousandTest : public ModelTest {
 protected:
  uint16_t wAttr = 0;
  // Set anew by each Open; a pointer from an earlier pass must not be kept after CloseAttractor.
  ViewState* v = nullptr;

  // An arbitrary handle that reappears in the recorded update text, where ExpectUpdated looks for
  // it.
  static constexpr HWND kCommandDialog = 700;

  // An attractor of these formulas and start points (one per orbit) with a view of
  // type wType in slot 0.
  void Open(std::vector<const char*> formulas, std::vector<std::vector<double>> starts,
            uint16_t wType) {
    ASSERT_EQ(NewAttractor(1), 1);
    wAttr = uint16_t(ActAttraktor);
    attraktor& a = Attractor[wAttr];
    a.wDimension = uint16_t(formulas.size());
    for (size_t i = 0; i < formulas.size(); ++i) std::strcpy(a.formel[i], formulas[i]);
    // The dimension and the formula texts must be in place before this, since they are what gets
    // parsed.
    ReparseFormulas(wAttr);
    // Holds the number of orbits less one, so starts must not be empty: 0 - 1 would wrap to 65535.
    a.wNumStart = uint16_t(starts.size() - 1);
    for (size_t s = 0; s < starts.size(); ++s)
      for (size_t i = 0; i < starts[s].size(); ++i) a.dStart[s * kCoords + i] = starts[s][i];
    const HWND h = NewView(wType);
    ASSERT_NE(h, 0);
    v = SlotView(wAttr, 0);
    ASSERT_NE(v, nullptr);
    // Written again after NewView, so that the run begins at the test's own start value.
    if (wType == kViewBifurcation) a.dStart[0] = starts[0][0];
    hCentralDlg = kCommandDialog;
  }

  representation& Repr() { return Attractor[wAttr].repr[0]; }

  // The points the pre-run computes, as the view would run it.
  std::vector<std::vector<double>> PreRunPoints() {
    attraktor& a = Attractor[wAttr];
    LockAttractor(wAttr);
    std::vector<std::vector<double>> points;
    // The cap is repeated here because ScalingPreRun is handed the number of steps; FirstThousand
    // has to arrive at the same number for the comparisons to hold.
    const uint32_t steps = std::min<uint32_t>(v->dwNumPoints, kPreRunSteps);
    // The coordinates are copied out during the callback, wDimension per point, so the list does
    // not depend on the buffer p points to.
    ScalingPreRun(wAttr, steps, [&](uint32_t, uint16_t, const double* p) {
      points.emplace_back(p, p + a.wDimension);
    });
    UnlockAttractor(wAttr);
    return points;
  }

  // Requires exactly one matching entry, whose final 0 is the view slot. A test that opens
  // attractors in a loop must clear the recorded calls between passes, because a reused index
  // gives the same text.
  void ExpectUpdated(uint16_t wType) {
    const std::string want = "update " + std::to_string(kCommandDialog) + " " +
                             std::to_string(wType) + " " + std::to_string(wAttr) + " 0";
    EXPECT_EQ(std::count(ui.dialogCalls.begin(), ui.dialogCalls.end(), want), 1);
  }
};

TEST_F(FirstThousandTest, TwoDimensionalRegionBecomesTheBoundingBox) {
  Open({"x=y+1-a*x^2", "y=b*x"}, {{0, 0}, {0.1, 0.2}}, kView2D);
  attraktor& a = Attractor[wAttr];
  SETVALUE(a.hVarConstList, 'a', 1.4);
  SETVALUE(a.hVarConstList, 'b', 0.3);
  v->widthpix = 300;
  v->heightpix = 200;
  // A new view draws y up.
  EXPECT_TRUE(YUp(Repr()));

  // The box keeps the region's way on each axis: the corner (xl, yl) lands where
  // the region had its smaller values.
  const struct {
    const char* what;
    double conMin, conMax, varMin, varMax;  // before the fit
    int leftCol, lowRow;                    // where (xl, yl) maps
  } cases[] = {
      {"y up", -0.4, 1.3, 1.2, -0.5, 0, 200},
      {"y down", -0.4, 1.3, -0.5, 1.2, 0, 0},
      {"x mirrored, y up", 1.3, -0.4, 1.2, -0.5, 300, 200},
      {"x mirrored, y down", 1.3, -0.4, -0.5, 1.2, 300, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Repr().dConMin = c.conMin;
    Repr().dConMax = c.conMax;
    Repr().dVarMin = c.varMin;
    Repr().dVarMax = c.varMax;
    ui.dialogCalls.clear();
    FirstThousand(wAttr, 0);
    const double lastX = a.dPoint[0];

    const auto points = PreRunPoints();
    ASSERT_EQ(points.size(), 2000u);
    double xl = 1e9, xh = -1e9, yl = 1e9, yh = -1e9;
    for (const auto& p : points) {
      xl = std::min(xl, p[0]), xh = std::max(xh, p[0]);
      yl = std::min(yl, p[1]), yh = std::max(yh, p[1]);
    }
    const representation& r = Repr();
    EXPECT_EQ(std::min(r.dConMin, r.dConMax), xl);
    EXPECT_EQ(std::max(r.dConMin, r.dConMax), xh);
    EXPECT_EQ(std::min(r.dVarMin, r.dVarMax), yl);
    EXPECT_EQ(std::max(r.dVarMin, r.dVarMax), yh);
    EXPECT_EQ(YUp(r), c.varMin > c.varMax);
    EXPECT_EQ(r.dConMin > r.dConMax, c.conMin > c.conMax);
    int k, y;
    ASSERT_TRUE(Map2D(r, v->widthpix, v->heightpix, xl, yl, k, y));
    EXPECT_EQ(k, c.leftCol);
    EXPECT_EQ(y, c.lowRow);
    ASSERT_TRUE(Map2D(r, v->widthpix, v->heightpix, xh, yh, k, y));
    EXPECT_EQ(k, 300 - c.leftCol);
    EXPECT_EQ(y, 200 - c.lowRow);

    // The pre-run left the attractor unlocked and its points at the last step.
    EXPECT_EQ(a.lpVarConstList, nullptr);
    EXPECT_EQ(a.lpNodeBuffer[0], nullptr);
    EXPECT_EQ(lastX, points[points.size() - 2][0]);
    ExpectUpdated(kView2D);
  }
}

TEST_F(FirstThousandTest, StepsAreCappedAtOneThousand) {
  const struct {
    uint32_t numPoints;
    double steps;
  } cases[] = {{200, 200}, {2, 2}, {1000, 1000}, {1001, 1000}, {50000, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numPoints);
    // Each orbit counts its steps; the second starts 100 further on.
    Open({"x=x+1", "y=y-1"}, {{0, 0}, {100, 0}}, kView2D);
    v->dwNumPoints = c.numPoints;
    FirstThousand(wAttr, 0);
    EXPECT_EQ(Repr().dConMin, 1);
    EXPECT_EQ(Repr().dConMax, 100 + c.steps);
    EXPECT_EQ(Repr().dVarMin, -1);  // y up: the larger value on the top row
    EXPECT_EQ(Repr().dVarMax, -c.steps);
    CloseAttractor(wAttr);
  }
}

TEST_F(FirstThousandTest, InfiniteCoordinatesStayOutOfTheBounds) {
  // Both coordinates double thrice per step: 8^341 = 2^1023 is the last finite
  // value, then infinity.
  Open({"x=x*8", "y=y*8"}, {{1, -1}, {-1, 1}}, kView2D);
  FirstThousand(wAttr, 0);
  const double last = std::ldexp(1.0, 1023);
  EXPECT_EQ(Repr().dConMax, last);
  EXPECT_EQ(Repr().dConMin, -last);
  EXPECT_EQ(Repr().dVarMin, last);
  EXPECT_EQ(Repr().dVarMax, -last);
}

// An extent of zero in either direction leaves all four bounds alone, including those of the
// direction that could have been fitted. The dialog is still updated.
TEST_F(FirstThousandTest, DegenerateTwoDimensionalExtentKeepsTheRegion) {
  const struct {
    const char* what;
    const char* fx;
    const char* fy;
    double x0, y0;
    uint32_t numPoints;
  } cases[] = {
      {"no step", "x=x+1", "y=y+1", 0, 0, 0},
      {"one point", "x=x+1", "y=y+1", 0, 0, 1},
      {"one column", "x=x", "y=y+1", 0, 0, 1000},
      {"one row", "x=x+1", "y=y", 0, 0, 1000},
      {"nothing finite", "x=x", "y=y", INFINITY, NAN, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open({c.fx, c.fy}, {{c.x0, c.y0}}, kView2D);
    v->dwNumPoints = c.numPoints;
    const representation before = Repr();
    // Drops what opening the view and earlier passes recorded, so the count of one concerns this
    // call.
    ui.dialogCalls.clear();
    FirstThousand(wAttr, 0);
    EXPECT_EQ(Repr().dConMin, before.dConMin);
    EXPECT_EQ(Repr().dConMax, before.dConMax);
    EXPECT_EQ(Repr().dVarMin, before.dVarMin);
    EXPECT_EQ(Repr().dVarMax, before.dVarMax);
    ExpectUpdated(kView2D);
    CloseAttractor(wAttr);
  }
}

TEST_F(FirstThousandTest, DuringARunTheLocksStay) {
  Open({"x=x+1", "y=y-1"}, {{0, 0}}, kView2D);
  attraktor& a = Attractor[wAttr];
  LockAttractor(wAttr);
  // A status other than kIdle marks the attractor as running, with its locks held by the run.
  a.bStatus = int16_t(v->hwnd);
  const LPVARCONSTLIST list = a.lpVarConstList;
  ASSERT_NE(list, nullptr);
  FirstThousand(wAttr, 0);
  // The same pointer shows that the list was neither released nor locked anew; in the idle case
  // above it ends as null.
  EXPECT_EQ(a.lpVarConstList, list);
  EXPECT_NE(a.lpNodeBuffer[1], nullptr);
  EXPECT_EQ(Repr().dConMax, 1000);
  a.bStatus = kIdle;
  UnlockAttractor(wAttr);
}

// The final point 0.5 + 2 * 1000 = 2000.5 proves that the steps were really computed although the
// region stays as it was.
TEST_F(FirstThousandTest, BifurcationViewRunsButStoresNothing) {
  Open({"x=x+a"}, {{0.5}}, kViewBifurcation);
  attraktor& a = Attractor[wAttr];
  SETVALUE(a.hVarConstList, 'a', 2);
  const representation before = Repr();
  FirstThousand(wAttr, 0);
  EXPECT_EQ(Repr().dConMin, before.dConMin);
  EXPECT_EQ(Repr().dConMax, before.dConMax);
  EXPECT_EQ(Repr().dVarMin, before.dVarMin);
  EXPECT_EQ(Repr().dVarMax, before.dVarMax);
  EXPECT_EQ(a.dPoint[0], 0.5 + 2 * 1000);
  EXPECT_EQ(a.lpVarConstList, nullptr);
  ExpectUpdated(kViewBifurcation);
}

TEST_F(FirstThousandTest, ThreeDimensionalZoomFitsTheTighterDirection) {
  const struct {
    const char* what;
    uint16_t w, h;
  } cases[] = {{"wide window: rows are tighter", 640, 240}, {"tall window", 200, 480}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A line in the depth-0 plane, and a second orbit whose z is not finite and
    // which therefore does not count.
    Open({"x=x+1", "y=y+2", "z=z"}, {{100, 100, 0}, {-5000, 0, NAN}}, kView3D);
    v->widthpix = c.w;
    v->heightpix = c.h;
    LPTHREE t = Repr().lpThree;
    ASSERT_NE(t, nullptr);
    // A copy by value, since t points to the live cells that FirstThousand rescales.
    const three before = *t;

    // The projected bounds of the finite orbit, as the view sees them now.
    three probe = before;
    // Prepared on a second copy, so that measuring does not alter the view under test.
    PREPAREDRAWING(&probe);
    int xl = 30000, xh = -30000, yl = 30000, yh = -30000;
    // Starts at 1 because the start point is not part of the pre-run, and follows the formulas in
    // closed form: x = 100 + n, y = 100 + 2n.
    for (int n = 1; n <= 1000; ++n) {
      int16_t X, Y;
      TRANSFORM(&probe, 100 + n, 100 + 2 * n, 0, &X, &Y);
      xl = std::min<int>(xl, X), xh = std::max<int>(xh, X);
      yl = std::min<int>(yl, Y), yh = std::max<int>(yh, Y);
    }
    const double fx = double(c.w) / (xh - xl), fy = double(c.h) / (yh - yl);
    const double factor = fx < fy ? fx : fy;

    ui.dialogCalls.clear();
    FirstThousand(wAttr, 0);

    EXPECT_EQ(t->zoom, before.zoom * factor);
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 4; ++col) {
        const int i = 4 * r + col;
        // The first three columns of each row carry the scale; the fourth must stay as it was, or
        // later projections would no longer agree with the zoom.
        EXPECT_EQ(t->Matrix[i], col < 3 ? before.Matrix[i] * factor : before.Matrix[i]) << i;
      }
    // Not re-centred: the shift fields are untouched.
    EXPECT_EQ(t->transx, before.transx);

    // The new extent just fits the window in the tighter direction.
    PREPAREDRAWING(t);
    int nxl = 30000, nxh = -30000, nyl = 30000, nyh = -30000;
    for (const auto& p : PreRunPoints()) {
      // The second orbit has NaN as z and took no part in the fit, so it is left out of the check
      // too.
      if (!std::isfinite(p[2])) continue;
      int16_t X, Y;
      TRANSFORM(t, p[0], p[1], p[2], &X, &Y);
      nxl = std::min<int>(nxl, X), nxh = std::max<int>(nxh, X);
      nyl = std::min<int>(nyl, Y), nyh = std::max<int>(nyh, Y);
    }
    // One pixel of slack, because projected ends are whole pixels and rounding can widen the
    // extent slightly.
    EXPECT_LE(nxh - nxl, c.w + 1);
    EXPECT_LE(nyh - nyl, c.h + 1);
    // At least one direction must be filled to 99 percent, which rules out a factor that is merely
    // small enough.
    EXPECT_GE(std::max(double(nxh - nxl) / c.w, double(nyh - nyl) / c.h), 0.99);
    ExpectUpdated(kView3D);
    CloseAttractor(wAttr);
  }
}

// Covers extents that give no usable factor. An empty window would give 0, and multiplying by it
// would wipe out the zoom and matrix for good.
TEST_F(FirstThousandTest, DegenerateThreeDimensionalExtentKeepsTheZoom) {
  const struct {
    const char* what;
    std::vector<const char*> formulas;
    std::vector<double> start;
    uint32_t numPoints;
    uint16_t w, h;
  } cases[] = {
      {"no step", {"x=x+1", "y=y+1", "z=z"}, {0, 0, 0}, 0, 640, 480},
      {"one pixel", {"x=x", "y=y", "z=z"}, {1, 1, 1}, 1000, 640, 480},
      {"one column", {"x=x", "y=y+1", "z=z"}, {0, 0, 0}, 1000, 640, 480},
      {"no finite point", {"x=x+1", "y=y+1", "z=z"}, {0, 0, INFINITY}, 1000, 640, 480},
      {"empty window: factor 0", {"x=x+1", "y=y+1", "z=z"}, {0, 0, 0}, 1000, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.formulas, {c.start}, kView3D);
    v->dwNumPoints = c.numPoints;
    v->widthpix = c.w;
    v->heightpix = c.h;
    LPTHREE t = Repr().lpThree;
    ASSERT_NE(t, nullptr);
    const three before = *t;
    ui.dialogCalls.clear();
    FirstThousand(wAttr, 0);
    EXPECT_EQ(t->zoom, before.zoom);
    // Compared byte by byte, so even a multiplication by nearly 1 would show.
    EXPECT_EQ(std::memcmp(t->Matrix, before.Matrix, sizeof before.Matrix), 0);
    ExpectUpdated(kView3D);
    CloseAttractor(wAttr);
  }
}

TEST_F(FirstThousandTest, NoViewOrNoAttractorDoesNothing) {
  FirstThousand(0, 0);  // free slot
  FirstThousand(kMaxAttractors, 0);
  Open({"x=x+1", "y=y-1"}, {{0, 0}}, kView2D);
  FirstThousand(wAttr, 3);  // an empty view slot
  // The limits themselves serve as indices here and above, one past the last valid slot.
  FirstThousand(wAttr, kMaxViews);
  // rfind with position 0 can match only at the start of the text, so this counts entries
  // beginning with "update", whatever view they name.
  EXPECT_EQ(std::count_if(ui.dialogCalls.begin(), ui.dialogCalls.end(),
                          [](const std::string& s) { return s.rfind("update", 0) == 0; }),
            0);
  // Open sets no region, so -0.4 is what the new view began with. A fit to this orbit would have
  // stored 1.
  EXPECT_EQ(Repr().dConMin, -0.4);
}

}  // namespace
