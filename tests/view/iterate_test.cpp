/*
 * Checks the stepping of attractors without any drawing: single steps with Calculate, whole runs
 * with RunTick, bifurcation columns with BifuColumn and the run used for scaling. The engines hand
 * each point to a callback, and the tests record step, orbit and values there and compare them
 * with the same recurrence worked out by hand. Make locks the attractor before it is computed on,
 * and TearDown releases the locks. Run fills in a bare ViewState, so no window is opened.
 */
#include "view/iterate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "support/model_fixture.h"

namespace {

struct Delivery {
  uint32_t step;
  uint16_t orbit;
  // A copy made inside the callback, so later steps cannot change what was recorded.
  std::vector<double> point;
};

class IterateTest : public ModelTest {
 protected:
  // An attractor of these formulas and constant values, locked for computing.
  uint16_t Make(std::initializer_list<const char*> formulas,
                std::initializer_list<std::pair<char, double>> constants = {}) {
    const uint16_t w = MakeAttractor(formulas, constants);
    LockAttractor(w);
    return w;
  }
  // Members not set here are zero, so the first window and coordinate are used; tests of
  // bifurcation columns add wCon, dwUF and widthpix themselves.
  static ViewState Run(uint16_t wAttr, uint16_t mode, uint32_t points) {
    ViewState v{};
    v.wAttr = wAttr;
    v.wMode = mode;
    v.dwNumPoints = points;
    v.wRun = 1;
    return v;
  }
  // Runs whole ticks until the end; returns the number of ticks, the ending one included.
  static int RunToEnd(uint16_t wAttr, ViewState& v, std::vector<Delivery>& out, int limit) {
    for (int t = 1; t <= limit; ++t) {
      const bool ended = RunTick(wAttr, v, [&](uint32_t step, uint16_t s, const double* p) {
        out.push_back({step, s, std::vector<double>(p, p + Attractor[wAttr].wDimension)});
      });
      if (ended) return t;
    }
    return -1;
  }
  // Unlocks before the base class cleans up, for all slots, including those a test never locked or
  // has already unlocked.
  void TearDown() override {
    for (int i = 0; i < kMaxAttractors; ++i) UnlockAttractor(uint16_t(i));
    ModelTest::TearDown();
  }
};

// From (0.5, 0.2) the new x is 0.2 + 1 - 0.35 = 0.85 and the new y 0.5 * 0.3 = 0.15; using the new
// x would give 0.255.
TEST_F(IterateTest, MapUpdatesAllCoordinatesFromTheOldPoint) {
  const uint16_t w = Make({"x=y+1-a*x^2", "y=x*b"}, {{'a', 1.4}, {'b', 0.3}});
  double p[kCoords] = {0.5, 0.2};
  EXPECT_EQ(Calculate(w, p), 0);
  EXPECT_DOUBLE_EQ(p[0], 0.2 + 1 - 1.4 * 0.25);
  EXPECT_DOUBLE_EQ(p[1], 0.5 * 0.3);  // the old x, not the new one
  // The cells still hold the point before the step.
  EXPECT_EQ(GETVALUE(Attractor[w].hVarConstList, 'x'), 0.5);
  EXPECT_EQ(GETVALUE(Attractor[w].hVarConstList, 'y'), 0.2);
  // Constants are never written.
  EXPECT_EQ(GETVALUE(Attractor[w].hVarConstList, 'a'), 1.4);
}

// With step 0.1, x goes from 1 to 1 + 0.1 * (-5) = 0.5. All three slopes are taken at the old
// point, before any coordinate moves.
TEST_F(IterateTest, FlowTakesAnEulerStepOfTheIterationSize) {
  const uint16_t w = Make({"x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)"},
                          {{'a', 0.2}, {'b', 0.2}, {'c', 5.7}});
  for (double step : {0.1, 0.05}) {
    dIteration = step;
    double p[kCoords] = {1, 2, 3};
    Calculate(w, p);
    EXPECT_DOUBLE_EQ(p[0], 1 + step * (-2 - 3)) << step;
    EXPECT_DOUBLE_EQ(p[1], 2 + step * (1 + 0.2 * 2)) << step;
    EXPECT_DOUBLE_EQ(p[2], 3 + step * (0.2 + 3 * (1 - 5.7))) << step;
  }
}

// In the first case y'=x is still assigned as a map and gives 1; in the second y=x is taken as a
// slope and gives 2 + 0.1 * 1 = 2.1.
TEST_F(IterateTest, OnlyTheFirstFormulaDecidesMapOrFlow) {
  struct Case {
    const char* f0;
    const char* f1;
    double x, y;  // after one step from (1, 2) with dIteration 0.1
  } const cases[] = {
      {"x=y", "y'=x", 2, 1},                          // a map throughout
      {"x'=y", "y=x", 1 + 0.1 * 2, 2 + 0.1 * 1},      // a flow throughout
      {"x'=y", "y'=x", 1 + 0.1 * 2, 2 + 0.1 * 1},
  };
  for (const Case& c : cases) {
    const uint16_t w = Make({c.f0, c.f1});
    double p[kCoords] = {1, 2};
    Calculate(w, p);
    EXPECT_DOUBLE_EQ(p[0], c.x) << c.f0 << " " << c.f1;
    EXPECT_DOUBLE_EQ(p[1], c.y) << c.f0 << " " << c.f1;
    UnlockAttractor(w);
    CloseAttractor(w);
  }
}

// A tick at step 0 copies the start points into dPoint before it looks at the point count, so 99
// becomes 7 though nothing is delivered.
TEST_F(IterateTest, NoPointsEndsAtTheFirstTickAfterTheReset) {
  const uint16_t w = Make({"x=x+1", "y=y"});
  Attractor[w].dStart[0] = 7;
  Attractor[w].dPoint[0] = 99;
  ViewState v = Run(w, kModePoints, 0);
  std::vector<Delivery> out;
  EXPECT_EQ(RunToEnd(w, v, out, 5), 1);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(v.dwActPoint, 0u);
  EXPECT_EQ(Attractor[w].dPoint[0], 7);  // the orbits were reset all the same
}

// Points and Lines run 25 steps a tick, and so does every mode but Polygons.
class RunModeTest : public IterateTest, public ::testing::WithParamInterface<uint16_t> {};

// Each tick delivers 25 steps of three orbits, 75 points, and 1000 / 25 = 40. The last full tick
// reports the end itself, so the loop breaks with ticks at 39. Delivery i belongs to step i / 3
// and orbit i % 3: number 4 is step 1 of orbit 1, with x = 102.
TEST_P(RunModeTest, ThousandPointsOfThreeOrbitsTakeFortyTicksInterleaved) {
  const uint16_t w = Make({"x=x+1", "y=y*2"});
  attraktor& a = Attractor[w];
  a.wNumStart = 2;
  for (int s = 0; s < 3; ++s) {
    a.dStart[s * kCoords] = 100.0 * s;
    a.dStart[s * kCoords + 1] = 1;
  }
  ViewState v = Run(w, GetParam(), 1000);
  std::vector<Delivery> out;
  int ticks = 0;
  for (; ticks < 50; ++ticks) {
    const size_t before = out.size();
    const bool ended = RunTick(w, v, [&](uint32_t step, uint16_t s, const double* p) {
      out.push_back({step, s, {p[0], p[1]}});
    });
    EXPECT_EQ(out.size() - before, 75u) << "tick " << ticks;
    if (ended) break;
    EXPECT_EQ(v.dwActPoint, 25u * (ticks + 1));
  }
  EXPECT_EQ(ticks + 1, 40);
  ASSERT_EQ(out.size(), 3000u);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint32_t k = uint32_t(i / 3);
    const uint16_t s = uint16_t(i % 3);
    ASSERT_EQ(out[i].step, k) << i;
    ASSERT_EQ(out[i].orbit, s) << i;
    ASSERT_EQ(out[i].point[0], 100.0 * s + k + 1) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, RunModeTest,
                         ::testing::Values(kModePoints, kModeLines, kModeCube, uint16_t(0)));

TEST_F(IterateTest, PolygonsStepOncePerTickAndEndAtTheTickAfter) {
  const uint16_t w = Make({"x=x+1", "y=y"});
  Attractor[w].wNumStart = 1;
  ViewState v = Run(w, kModePolygons, 3);
  std::vector<Delivery> out;
  EXPECT_EQ(RunToEnd(w, v, out, 10), 4);
  ASSERT_EQ(out.size(), 6u);
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].step, i / 2);
    EXPECT_EQ(out[i].orbit, i % 2);
  }
  // RunTick leaves the counter at the point count; it is only after DrawTick that the drawing
  // tests find it at zero.
  EXPECT_EQ(v.dwActPoint, 3u);
}

TEST_F(IterateTest, BifurcationSweepOf400ColumnsStartsEachColumnAfresh) {
  const uint16_t w = Make({"x=a*x*(1-x)"}, {{'a', 0}});
  attraktor& a = Attractor[w];
  a.dStart[0] = 0.1;
  a.repr[0].dConMin = 2.5;
  a.repr[0].dConMax = 4.0;
  ViewState v = Run(w, kModePoints, 5);
  v.wCon = 'a';
  v.dwUF = 20;
  v.widthpix = 400;
  for (uint16_t c = 0; c < 400; ++c) {
    std::vector<double> got;
    BifuColumn(w, v, c, [&](uint32_t k, double y) {
      EXPECT_EQ(k, got.size());
      got.push_back(y);
    });
    // Written in the same order of operations as the engine's result, because the comparison is
    // exact. Column 399 gets 0.00375 * 399 + 2.5 = 3.99625.
    const double kflo = ((4.0 - 2.5) / 400) * c + 2.5;
    ASSERT_EQ(GETVALUE(a.hVarConstList, 'a'), kflo) << c;
    // The same column computed by hand from start point 0.
    double x = 0.1;
    for (int k = 0; k < 20; ++k) x = kflo * x * (1 - x);
    ASSERT_EQ(got.size(), 5u);
    for (int k = 0; k < 5; ++k) {
      x = kflo * x * (1 - x);
      ASSERT_DOUBLE_EQ(got[k], x) << c << " " << k;
    }
  }
  EXPECT_LT(GETVALUE(a.hVarConstList, 'a'), 4.0);  // kmax itself is never reached
}

// The range is divided by the width, not the width less one: column 64 gives 2 + 64 * 2 / 256 =
// 2.5, and the last column stays one step short of 4.
TEST_F(IterateTest, BifurcationParameterOfColumns) {
  representation r{};
  r.dConMin = 2;
  r.dConMax = 4;
  EXPECT_EQ(BifuParameter(r, 256, 0), 2);
  EXPECT_EQ(BifuParameter(r, 256, 64), 2.5);
  EXPECT_EQ(BifuParameter(r, 256, 255), 3.9921875);
}

// The hidden steps run even with nothing to record: 3 + 10 = 13.
TEST_F(IterateTest, BifurcationColumnWithoutPointsOnlyRunsTheTransient) {
  const uint16_t w = Make({"x=x+1", "y=y"}, {{'a', 0}});
  Attractor[w].dStart[0] = 3;
  ViewState v = Run(w, kModePoints, 0);
  v.wCon = 'a';
  v.dwUF = 10;
  v.widthpix = 100;
  int delivered = 0;
  BifuColumn(w, v, 0, [&](uint32_t, double) { ++delivered; });
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(Attractor[w].dPoint[0], 13);
}

// Counts from a damaged file must not take the engines outside the rows.
TEST_F(IterateTest, OversizedCountsStayInsideTheRows) {
  const uint16_t w = Make({"x=x+1", "y=y"}, {{'a', 0}});
  attraktor& a = Attractor[w];
  a.wNumStart = 200;
  a.wDimension = 300;
  ViewState v = Run(w, kModePoints, 2);
  v.wCoor1 = 500;
  v.wCon = 'a';
  v.widthpix = 10;
  v.dwUF = 1;
  std::vector<uint16_t> orbits;
  RunTick(w, v, [&](uint32_t, uint16_t s, const double*) { orbits.push_back(s); });
  // 200 start points are cut down to kMaxStarts orbits, and two steps deliver each of them twice.
  // The column further down adds its two values despite the window index 900.
  EXPECT_EQ(orbits.size(), 2u * kMaxStarts);
  EXPECT_EQ(orbits.back(), kMaxStarts - 1);
  int n = 0;
  ScalingPreRun(w, 1, [&](uint32_t, uint16_t, const double*) { ++n; });
  EXPECT_EQ(n, kMaxStarts);
  v.wWin = 900;
  BifuColumn(w, v, 0, [&](uint32_t, double) { ++n; });
  EXPECT_EQ(n, kMaxStarts + 2);
}

// The engines run on a step state of their own (machine code where there is some);
// what they deliver, and what they leave in the list, is what COMPUTE gives.
TEST_F(IterateTest, EnginesDeliverComputesBitsAndLeaveTheListAsItWould) {
  const uint16_t w = Make({"x=y+1-a*x^2", "y=x*b"}, {{'a', 1.4}, {'b', 0.3}});
  attraktor& a = Attractor[w];
  a.wNumStart = 1;
  a.dStart[0] = a.dStart[1] = 0.1;
  a.dStart[kCoords] = 0.3;
  a.dStart[kCoords + 1] = -0.2;
  // The reference: COMPUTE on a copy of the list, bound as Calculate binds.
  value cells[kListCells];
  std::memcpy(cells, a.lpVarConstList, sizeof cells);
  double ref[2][2] = {{0.1, 0.1}, {0.3, -0.2}};
  // Both old coordinates are stored in the cells before either formula is evaluated, and p changes
  // only after both, so y sees the old x.
  auto step = [&](double* p) {
    cells['x' - 'a'].dValue = p[0];
    cells['y' - 'a'].dValue = p[1];
    const double nx = COMPUTE(a.lpNodeBuffer[0], a.lpNodeBuffer[0][0].wRight, cells);
    const double ny = COMPUTE(a.lpNodeBuffer[1], a.lpNodeBuffer[1][0].wRight, cells);
    p[0] = nx;
    p[1] = ny;
  };
  ViewState v = Run(w, kModePoints, 1000);
  int checked = 0;
  bool ended = false;
  while (!ended)
    ended = RunTick(w, v, [&](uint32_t, uint16_t s, const double* p) {
      step(ref[s]);
      // Compares bits, not rounded values, so a difference in the last place at any of the 2000
      // deliveries fails.
      ASSERT_EQ(std::memcmp(p, ref[s], sizeof ref[s]), 0) << checked;
      ++checked;
    });
  EXPECT_EQ(checked, 2000);
  // The cells hold the last orbit's point before its last step.
  const double x = cells['x' - 'a'].dValue, y = cells['y' - 'a'].dValue;  // packed cells
  EXPECT_EQ(GETVALUE(a.hVarConstList, 'x'), x);
  EXPECT_EQ(GETVALUE(a.hVarConstList, 'y'), y);
  EXPECT_EQ(GETVALUE(a.hVarConstList, 'a'), 1.4);
}

// The 1000 left in dPoint must not show: orbit 0 begins again at its start and delivers 1.
// Delivery 5 is step 2 of orbit 1, 50 + 3 = 53.
TEST_F(IterateTest, ScalingPreRunRestartsTheOrbits) {
  const uint16_t w = Make({"x=x+1", "y=y"});
  attraktor& a = Attractor[w];
  a.wNumStart = 1;
  a.dStart[kCoords] = 50;
  a.dPoint[0] = 1000;
  std::vector<Delivery> out;
  ScalingPreRun(w, 3, [&](uint32_t k, uint16_t s, const double* p) {
    out.push_back({k, s, {p[0]}});
  });
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].point[0], 1);
  EXPECT_EQ(out[1].point[0], 51);
  EXPECT_EQ(out[5].step, 2u);
  EXPECT_EQ(out[5].point[0], 53);
}

}  // namespace
