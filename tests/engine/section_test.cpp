// Poincare sections and maxima of flows: where crossings are placed inside a step,
// which ones count, and the bifurcation diagram of recorded maxima.
#include "engine/section.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/model_fixture.h"
#include "view/iterate.h"

namespace {

class SectionTest : public ModelTest {
 protected:
  // The circle x' = -y, y' = x from (1, 0) by method; its events in `steps` steps.
  std::vector<std::vector<double>> Circle(Integrator method, double dt, uint64_t steps,
                                          const FlowRecord& r) {
    const int w = BuildAttractor({"x'=-y", "y'=x"}, {});
    EXPECT_GE(w, 0);
    LockAttractor(uint16_t(w));
    StepSource src = AttractorSource(Attractor[w]);
    src.integrator = method;
    Stepper st;
    st.Load(src);
    double p[2] = {1, 0};
    std::vector<std::vector<double>> events;
    FollowEvents(st, p, dt, steps, r, [&](const double* at) {
      events.push_back({at[0], at[1]});
      return true;
    });
    UnlockAttractor(uint16_t(w));
    return events;
  }
};

TEST_F(SectionTest, ParsesPlanesAndRefusesWhatIsNone) {
  const char letters[3] = {'x', 'y', 'z'};
  const struct {
    const char* text;
    bool ok;
    int coord;
    double value;
    Crossing dir;
  } cases[] = {
      {"z=27", true, 2, 27, Crossing::kBoth},     {"x=-1.5,up", true, 0, -1.5, Crossing::kUp},
      {"c1=0.5,down", true, 1, 0.5, Crossing::kDown}, {"y=1e-3,both", true, 1, 1e-3, Crossing::kBoth},
      {"w=1", false, 0, 0, Crossing::kBoth},      {"z", false, 0, 0, Crossing::kBoth},
      {"=1", false, 0, 0, Crossing::kBoth},       {"z=abc", false, 0, 0, Crossing::kBoth},
      {"z=1,sideways", false, 0, 0, Crossing::kBoth}, {"c3=1", false, 0, 0, Crossing::kBoth},
      {"z=nan", false, 0, 0, Crossing::kBoth},    {"z=", false, 0, 0, Crossing::kBoth},
  };
  for (const auto& c : cases) {
    FlowRecord r;
    std::string why;
    ASSERT_EQ(ParseSection(c.text, letters, 3, r, why), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(why.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(r.kind, FlowRecord::Kind::kSection);
    EXPECT_EQ(r.coord, c.coord) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.direction, c.dir) << c.text;
  }
}

// The plane y = 0 of the circle: upwards at x = 1 once a turn, downwards at
// x = -1. RK4's crossings lie on the circle to its own accuracy by the cubic
// (a straight line across a step of 0.3 would miss by 1 %); Euler's on its line.
TEST_F(SectionTest, CrossingsLieInsideTheirStepAndCountByDirection) {
  const uint64_t steps = 210;  // 63 time units: 10 turns
  FlowRecord up{FlowRecord::Kind::kSection, 1, 0.0, Crossing::kUp};
  FlowRecord down = up, both = up;
  down.direction = Crossing::kDown;
  both.direction = Crossing::kBoth;
  const auto u = Circle(Integrator::kRk4, 0.3, steps, up);
  const auto d = Circle(Integrator::kRk4, 0.3, steps, down);
  const auto b = Circle(Integrator::kRk4, 0.3, steps, both);
  EXPECT_EQ(u.size(), 10u);
  EXPECT_EQ(d.size(), 10u);
  EXPECT_EQ(b.size(), 20u);
  for (const auto& e : u) {
    EXPECT_EQ(e[1], 0.0);
    EXPECT_NEAR(e[0], 1.0, 2e-3);
  }
  for (const auto& e : d) EXPECT_NEAR(e[0], -1.0, 2e-3);
  // The first upward crossing, after one turn: RK4's error there is ~1e-4.
  EXPECT_NEAR(u[0][0], 1.0, 2e-4);
  // Euler at 0.01 spirals out by (1 + dt^2)^(k/2); its crossings, straight across
  // the step, at the radius of that step.
  const auto e = Circle(Integrator::kEuler, 0.01, 629, up);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_NEAR(e[0][0], std::pow(1 + 1e-4, 628 / 2.0), 1e-4);
}

// The circle's x peaks at 1 once a turn; the cubic's vertex places it.
TEST_F(SectionTest, MaximaAreTheCubicsVertex) {
  FlowRecord r{FlowRecord::Kind::kMaxima, 0, 0, Crossing::kBoth};
  const auto m = Circle(Integrator::kRk4, 0.1, 1000, r);  // 100 time units
  EXPECT_EQ(m.size(), 15u);
  // The step's own points miss the peak by up to 1 - cos(0.05) = 1.2e-3.
  for (const auto& e : m) {
    EXPECT_NEAR(e[0], 1.0, 2e-5);
    EXPECT_NEAR(e[1], 0.0, 1e-4);
  }
}

// Rossler (a = b = 0.2) doubles its period as c grows: one maximum of x per
// column at c = 2.5, two at 3.5, four at 4.0, none the same in the chaos at 5.7.
TEST_F(SectionTest, RosslerMaximaDoubleTheirPeriod) {
  MakeAttractor({"x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)"}, {{'a', 0.2}, {'b', 0.2}, {'c', 4}});
  bIntegrator = Integrator::kRk4;
  dIteration = 0.02;
  ViewState& v = OpenView(kViewBifurcation, 100, 100);
  Attractor[v.wAttr].dStart[0] = Attractor[v.wAttr].dStart[1] = 1;
  v.wCon = 'c';
  v.wCoor1 = 0;
  v.dwUF = 10000;
  v.dwNumPoints = 10000;
  representation& rep = Attractor[v.wAttr].repr[v.wWin];
  rep.dConMin = 0;
  rep.dConMax = 10;  // column k has c = k / 10
  LockAttractor(v.wAttr);
  const struct {
    uint16_t column;
    size_t distinct;
  } cases[] = {{25, 1}, {35, 2}, {40, 4}, {57, 0}};
  FlowRecord r{FlowRecord::Kind::kMaxima, 0, 0, Crossing::kBoth};
  for (const auto& c : cases) {
    std::vector<double> values;
    RecordedColumn(v, r, c.column, [&](double y) { values.push_back(y); });
    ASSERT_GT(values.size(), 20u) << c.column;
    std::sort(values.begin(), values.end());
    size_t distinct = 1;
    for (size_t i = 1; i < values.size(); ++i) distinct += values[i] - values[i - 1] > 1e-3;
    if (c.distinct)
      EXPECT_EQ(distinct, c.distinct) << "c = " << c.column / 10.0;
    else
      EXPECT_GT(distinct, values.size() * 9 / 10) << "c = " << c.column / 10.0;
  }
  UnlockAttractor(v.wAttr);
}

}  // namespace
