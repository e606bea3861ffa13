// Ticks of a picture's axes: nice values, their numbers, and the pixels of a view.
#include "view/ticks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/extern.h"
#include "support/model_fixture.h"
#include "view/mapping.h"

namespace {

TEST(TicksTest, NiceValuesAndTheirNumbers) {
  const struct Case {
    double a, b;
    int minTicks;
    std::vector<std::string> labels;
  } cases[] = {
      // The default 2D region: steps of 0.2, zero written plainly.
      {-0.4, 1.3, 4, {"-0.4", "-0.2", "0", "0.2", "0.4", "0.6", "0.8", "1", "1.2"}},
      {1.3, -0.4, 4, {"-0.4", "-0.2", "0", "0.2", "0.4", "0.6", "0.8", "1", "1.2"}},
      {0, 1, 4, {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
      {2.8, 4.0, 4, {"2.8", "3", "3.2", "3.4", "3.6", "3.8", "4"}},
      {-1, 1, 2, {"-1", "0", "1"}},
      {0.001, 0.0012, 3, {"0.001", "0.0011", "0.0012"}},
      {-25, 25, 4, {"-20", "-10", "0", "10", "20"}},
      {1e6, 3e6, 4, {"1e+06", "1.5e+06", "2e+06", "2.5e+06", "3e+06"}},
      {2e-5, 6e-5, 2, {"2e-05", "4e-05", "6e-05"}},
      // No width, or not finite: no ticks.
      {1, 1, 4, {}},
      {0, INFINITY, 4, {}},
      {NAN, 1, 4, {}},
      {-1.7e308, 1.7e308, 4, {}},  // wider than a double holds
      {1, 1 + 1e-14, 4, {}},        // narrower than its doubles tell apart
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + ".." + std::to_string(c.b));
    const std::vector<double> ticks = NiceTicks(c.a, c.b, c.minTicks);
    EXPECT_EQ(TickLabels(ticks), c.labels);
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_LT(ticks[i - 1], ticks[i]);
    if (!ticks.empty()) {
      EXPECT_GE(int(ticks.size()), c.minTicks);
      EXPECT_LE(int(ticks.size()), 3 * c.minTicks);
    }
  }
}

class ViewTicksTest : public ModelTest {};

// Each tick sits in the pixel the view draws its value in, whichever way up the
// region is; the names are the axes' letters (a bifurcation view's constant across).
TEST_F(ViewTicksTest, TicksSitWhereTheViewDrawsTheirValues) {
  MakeHenon();
  ViewState v{};
  v.wAttr = uint16_t(ActAttraktor);
  v.wWin = 0;
  v.wCoor1 = 0;
  v.wCoor2 = 1;
  representation& r = Attractor[v.wAttr].repr[0];
  const struct {
    double xLo, xHi, yMin, yMax;  // yMin the top row's value
  } regions[] = {{-1.5, 1.5, 0.5, -0.5}, {-1.5, 1.5, -0.5, 0.5}, {1.5, -1.5, 0.5, -0.5}};
  for (const auto& g : regions) {
    r.dConMin = g.xLo, r.dConMax = g.xHi, r.dVarMin = g.yMin, r.dVarMax = g.yMax;
    for (uint16_t type : {uint16_t(kView2D), uint16_t(kViewBifurcation)}) {
      v.wType = type;
      v.wCon = 'a';
      AxisTicks across, down;
      ASSERT_TRUE(ViewAxisTicks(v, 300, 200, across, down));
      const std::vector<double> xs = NiceTicks(g.xLo, g.xHi, 2), ys = NiceTicks(g.yMin, g.yMax, 2);
      ASSERT_EQ(across.ticks.size(), xs.size());
      ASSERT_EQ(down.ticks.size(), ys.size());
      for (size_t i = 0; i < xs.size(); ++i) {
        int kpix = 0, ypix = 0;
        ASSERT_TRUE(Map2D(r, 300, 200, xs[i], 0.0, kpix, ypix));
        EXPECT_EQ(across.ticks[i].pixel, std::min(kpix, 299)) << xs[i];
      }
      for (size_t i = 0; i < ys.size(); ++i) {
        int kpix = 0, ypix = 0;
        ASSERT_TRUE(Map2D(r, 300, 200, 0.0, ys[i], kpix, ypix));
        EXPECT_EQ(down.ticks[i].pixel, std::min(ypix, 199)) << ys[i];
      }
      EXPECT_EQ(across.name, type == kView2D ? "x" : "a");
      EXPECT_EQ(down.name, type == kView2D ? "y" : "x");
    }
  }
  v.wType = kView3D;
  AxisTicks across, down;
  EXPECT_FALSE(ViewAxisTicks(v, 300, 200, across, down));
}

}  // namespace
