#include "engine/orbitoverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "model/extern.h"
#include "support/model_fixture.h"
#include "view/mapping.h"

namespace {

class OrbitOverlayTest : public ModelTest {
 protected:
  // The logistic map's bifurcation view over r in [lo, hi], x up from 0 to 1.
  ViewState& Logistic(double lo, double hi) {
    MakeAttractor({"x=r*x*(1-x)"}, {{'r', 2.8}});
    ViewState& v = OpenView(kViewBifurcation, 200, 100);
    SetRegionUp(Attractor[v.wAttr].repr[v.wWin], lo, hi, 0, 1);
    return v;
  }
};

// Every cycle point is a line: between r = 3 and 3.2 the period-2 orbit's two
// points (1 + r +/- sqrt((r - 3)(r + 1))) / (2r), stable; the fixed point 1 - 1/r
// solid below 3 and dashed above, the fixed point 0 dashed; one period doubling
// marked at (3, 2/3).
TEST_F(OrbitOverlayTest, LogisticSegmentsLieOnTheKnownOrbits) {
  ViewState& v = Logistic(2.6, 3.2);
  OverlayJob job;
  std::string why;
  ASSERT_TRUE(MakeOverlayJob(v.wAttr, v, 4, job, why)) << why;
  const OverlayResult r = RunOverlayJob(job);
  ASSERT_TRUE(r.ok) << r.why;
  const auto fixed = [](double c) { return 1 - 1 / c; };
  const auto two = [](double c, double s) {
    return (1 + c + s * std::sqrt(std::max(0.0, (c - 3) * (c + 1)))) / (2 * c);
  };
  int onFixed = 0, onTwo = 0;
  for (const OverlaySegment& s : r.overlay.segments) {
    bool known = false;
    for (const auto& [y, period2] :
         std::vector<std::pair<std::function<double(double)>, bool>>{
             {fixed, false},
             {[](double) { return 0.0; }, false},
             {[&](double c) { return two(c, 1); }, true},
             {[&](double c) { return two(c, -1); }, true}}) {
      if (std::fabs(s.y0 - y(s.c0)) > 1e-7 || std::fabs(s.y1 - y(s.c1)) > 1e-7) continue;
      known = true;
      const double mid = (s.c0 + s.c1) / 2;
      const bool zero = std::fabs(s.y0) < 1e-7 && std::fabs(s.y1) < 1e-7;
      // Stable: the fixed point below 3, the 2-cycle above it (up to 1 + sqrt 6);
      // at r = 3 itself a multiplier is -1.
      if (std::fabs(s.c0 - 3) > 1e-9 && std::fabs(s.c1 - 3) > 1e-9) {
        EXPECT_EQ(s.stable, period2 || (!zero && mid < 3)) << s.c0 << " " << s.y0;
      }
      if (!zero) ++(period2 ? onTwo : onFixed);
    }
    EXPECT_TRUE(known) << s.c0 << ", " << s.y0 << " - " << s.c1 << ", " << s.y1;
  }
  EXPECT_GT(onFixed, 5);
  EXPECT_GT(onTwo, 5);
  ASSERT_EQ(r.overlay.marks.size(), 1u);
  EXPECT_EQ(r.overlay.marks[0].kind, SpecialKind::kPeriodDoubling);
  EXPECT_NEAR(r.overlay.marks[0].c, 3, 1e-9);
  EXPECT_NEAR(r.overlay.marks[0].y, 2.0 / 3, 1e-6);
  ASSERT_EQ(r.continuation.specials.size(), 1u);
  EXPECT_NEAR(CriticalMultiplier(r.continuation.specials[0]).real(), -1, 1e-6);
}

// The overlay grows a branch at a time to the very overlay of the whole result.
TEST_F(OrbitOverlayTest, GrowsBranchByBranchToTheWholeOverlay) {
  ViewState& v = Logistic(2.5, 3.6);
  OverlayJob job;
  std::string why;
  ASSERT_TRUE(MakeOverlayJob(v.wAttr, v, 8, job, why)) << why;
  std::vector<size_t> branches;
  OrbitOverlay last;
  const OverlayGrown grown = [&](const OrbitOverlay& o, const ContinuationResult& r) {
    branches.push_back(r.branches.size());
    last = o;
  };
  const OverlayResult r = RunOverlayJob(job, nullptr, &grown);
  ASSERT_GE(r.continuation.branches.size(), 4u);
  ASSERT_EQ(branches.size(), r.continuation.branches.size());
  for (size_t k = 0; k < branches.size(); ++k) EXPECT_EQ(branches[k], k + 1);
  ASSERT_EQ(last.segments.size(), r.overlay.segments.size());
  for (size_t k = 0; k < last.segments.size(); ++k) {
    const OverlaySegment &a = last.segments[k], &b = r.overlay.segments[k];
    EXPECT_TRUE(a.c0 == b.c0 && a.y0 == b.y0 && a.c1 == b.c1 && a.y1 == b.y1 &&
                a.stable == b.stable)
        << k;
  }
  EXPECT_EQ(last.marks.size(), r.overlay.marks.size());
}

TEST_F(OrbitOverlayTest, JobsRefuseWhatHasNoOrbitsToFollow) {
  ViewState& v = Logistic(2.5, 4);
  OverlayJob job;
  std::string why;
  const uint16_t con = v.wCon;
  v.wCon = 0;
  EXPECT_FALSE(MakeOverlayJob(v.wAttr, v, 4, job, why));
  EXPECT_EQ(why, "the view sweeps no constant");
  v.wCon = con;
  representation& r = Attractor[v.wAttr].repr[v.wWin];
  r.dConMax = r.dConMin;
  EXPECT_FALSE(MakeOverlayJob(v.wAttr, v, 4, job, why));
  EXPECT_EQ(why, "the view's constant range is empty");
  ViewState flat = v;
  flat.wType = kView2D;
  EXPECT_FALSE(MakeOverlayJob(v.wAttr, flat, 4, job, why));
}

// The key moves with what the orbits depend on and stays for what only places them.
TEST_F(OrbitOverlayTest, KeyFollowsTheInputsOfTheOrbitsOnly) {
  MakeAttractor({"x=r*x*(1-x)+e*y", "y=x"}, {{'r', 2.8}, {'e', 0}});
  ViewState& v = OpenView(kViewBifurcation, 200, 100);
  v.wCon = 'r';
  attraktor& a = Attractor[v.wAttr];
  representation& r = a.repr[v.wWin];
  const struct {
    const char* name;
    std::function<void()> change;
    bool moves;
  } cases[] = {
      {"vertical range", [&] { r.dVarMin += 0.5; }, false},
      {"the swept constant's passing value", [&] { SETVALUE(a.hVarConstList, 'r', 3.7); }, false},
      {"a variable's passing value", [&] { SETVALUE(a.hVarConstList, 'y', 0.4); }, false},
      {"another constant", [&] { SETVALUE(a.hVarConstList, 'e', 0.01); }, true},
      {"constant range", [&] { r.dConMax += 0.1; }, true},
      {"start point", [&] { a.dStart[1] = 0.2; }, true},
      {"coordinate drawn", [&] { v.wCoor1 = 1; }, true},
      {"integration step", [&] { dIteration *= 2; }, true},
      {"a formula", [&] { a.formel[1][2] = 'r'; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> before = OverlayKey(v.wAttr, v);
    c.change();
    EXPECT_EQ(OverlayKey(v.wAttr, v) != before, c.moves);
  }
}

// The overlay sits on the sweep's columns (a column's constant at its middle) and
// rows, either way up.
TEST_F(OrbitOverlayTest, FramePlacesValuesOnTheSweepsPixels) {
  representation r{};
  for (bool up : {true, false}) {
    SetRegionUp(r, 2.5, 4, up ? 0 : 1, up ? 1 : 0);
    const OverlayFrame f = FrameOf(r, 300, 120);
    for (int k : {0, 17, 299}) {
      const double c = r.dConMin + k * ((r.dConMax - r.dConMin) / 300);
      EXPECT_NEAR(f.X(c), k + 0.5, 1e-9);
    }
    for (double y : {0.05, 0.5, 0.93}) {
      int row;
      ASSERT_TRUE(MapBifuRow(r, 120, y, row));
      EXPECT_EQ(int(std::floor(f.Y(y))), row) << y;
    }
  }
}

}  // namespace
