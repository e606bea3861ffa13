#include "view/framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/model_fixture.h"
#include "view/3d.h"
#include "view/iterate.h"
#include "view/mapping.h"

namespace {

struct FitCase {
  const char* name;
  std::vector<const char*> formulas;
  std::vector<std::pair<char, double>> constants;
  std::vector<double> start;
  uint16_t type;
  double dt;
  uint32_t points;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FramingTest : public ModelTest, public ::testing::WithParamInterface<FitCase> {};

// After the whole-run fit every point the run draws past the transient lies in
// the window, the points reach the margins on one axis at least, and they are
// centred on both. A flow at a small step is framed on its whole run, not on its
// start-up.
TEST_P(FramingTest, WholeRunFitFramesEveryDrawnPoint) {
  const FitCase& c = GetParam();
  const uint16_t w = MakeAttractor(c.formulas, c.constants);
  for (size_t i = 0; i < c.start.size(); ++i) Attractor[w].dStart[i] = c.start[i];
  dIteration = c.dt;
  ViewState& v = OpenView(c.type, 400, 300);
  v.dwNumPoints = c.points;
  ASSERT_TRUE(FitWholeRun(w, v.wWin));

  const representation& r = Attractor[w].repr[v.wWin];
  if (c.type == kView3D) PREPAREDRAWING(r.lpThree);
  int xlo = 1 << 20, xhi = -(1 << 20), ylo = 1 << 20, yhi = -(1 << 20);
  const uint64_t transient = FitTransient(c.points);
  LockAttractor(w);
  ScalingPreRun(w, c.points, [&](uint32_t k, uint16_t, const double* p) {
    if (k < transient) return;
    int x = 0, y = 0;
    const bool mapped = c.type == kView3D ? Map3D(r.lpThree, 400, 300, p[0], p[1], p[2], x, y)
                                          : Map2D(r, 400, 300, p[0], p[1], x, y);
    ASSERT_TRUE(mapped);
    xlo = std::min(xlo, x), xhi = std::max(xhi, x), ylo = std::min(ylo, y), yhi = std::max(yhi, y);
  });
  UnlockAttractor(w);
  // 4% of 400 and of 300 pixels: 16 and 12, give or take the rounding.
  EXPECT_GE(xlo, 14);
  EXPECT_LE(xhi, 386);
  EXPECT_GE(ylo, 10);
  EXPECT_LE(yhi, 290);
  EXPECT_TRUE((xlo <= 18 && xhi >= 382) || (ylo <= 14 && yhi >= 286))
      << xlo << ".." << xhi << " x " << ylo << ".." << yhi;
  EXPECT_NEAR((xlo + xhi) / 2.0, 200, 3);
  EXPECT_NEAR((ylo + yhi) / 2.0, 150, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FramingTest,
    ::testing::Values(
        FitCase{"Henon", {"x=1-a*x^2+y", "y=b*x"}, {{'a', 1.4}, {'b', 0.3}}, {0.1, 0.1},
                kView2D, 0.1, 20000},
        // The run's first 1000 steps are only the start spiral.
        FitCase{"RosslerSmallStep",
                {"x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)"},
                {{'a', 0.2}, {'b', 0.2}, {'c', 5.7}},
                {1, 1, 1},
                kView2D,
                0.01,
                60000},
        FitCase{"Lorenz3D",
                {"x'=s*(y-x)", "y'=x*(r-z)-y", "z'=x*y-b*z"},
                {{'s', 10}, {'r', 28}, {'b', 8.0 / 3}},
                {1, 1, 1},
                kView3D,
                0.005,
                40000}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole-run fit frames y up whichever way the region stood before (an old
// file's region, or one mirrored by a drag), and keeps a mirrored x mirrored.
TEST_F(FramingTest, WholeRunFitFramesYUp) {
  const struct {
    const char* what;
    double conMin, conMax, varMin, varMax;
  } cases[] = {
      {"y up", -2, 2, 1, -1},
      {"y down", -2, 2, -1, 1},
      {"x mirrored, y down", 2, -2, -1, 1},
  };
  const uint16_t w = MakeAttractor({"x=1-a*x^2+y", "y=b*x"}, {{'a', 1.4}, {'b', 0.3}});
  Attractor[w].dStart[0] = Attractor[w].dStart[1] = 0.1;
  ViewState& v = OpenView(kView2D, 400, 300);
  v.dwNumPoints = 2000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    representation& r = Attractor[w].repr[v.wWin];
    r.dConMin = c.conMin, r.dConMax = c.conMax, r.dVarMin = c.varMin, r.dVarMax = c.varMax;
    ASSERT_TRUE(FitWholeRun(w, v.wWin));
    EXPECT_TRUE(YUp(r)) << r.dVarMin << " " << r.dVarMax;
    EXPECT_EQ(r.dConMin > r.dConMax, c.conMin > c.conMax);
    // The Henon map's y spans about -0.38 to 0.38: higher values, smaller rows.
    int k = 0, top = 0, bottom = 0;
    ASSERT_TRUE(Map2D(r, 400, 300, 0, 0.3, k, top));
    ASSERT_TRUE(Map2D(r, 400, 300, 0, -0.3, k, bottom));
    EXPECT_LT(top, bottom);
  }
}

// Nothing to frame: an orbit that stays on one point changes nothing.
TEST_F(FramingTest, FixedPointChangesNothing) {
  const uint16_t w = MakeAttractor({"x=0.5*x", "y=0.5*y"});
  ViewState& v = OpenView(kView2D, 400, 300);
  const representation before = Attractor[w].repr[v.wWin];
  EXPECT_FALSE(FitWholeRun(w, v.wWin));
  const representation& after = Attractor[w].repr[v.wWin];
  EXPECT_EQ(after.dConMin, before.dConMin);
  EXPECT_EQ(after.dVarMax, before.dVarMax);
}

}  // namespace
