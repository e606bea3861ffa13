// The integrators of flows: their order and accuracy, dopri5's orbits carried
// across calls, and what they do where a flow leaves the finite numbers.
#include "formula/integrator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formula/formel.h"
#include "formula/stepper.h"

namespace {

// A flow parsed into one list, its step state loaded.
struct Flow {
  HVARCONSTLIST list = CREATEVARCONSTLIST();
  std::vector<HNODEBUFFER> trees;
  std::vector<std::string> texts;
  explicit Flow(const std::vector<std::string>& formulas) {
    for (const std::string& f : formulas) {
      trees.push_back(CREATENODEBUFFER());
      texts.push_back(f);
      EXPECT_NE(MAKETREE(texts.back().data(), list, trees.back()), 0) << f;
    }
  }
  Flow(const Flow&) = delete;
  ~Flow() {
    for (auto t : trees) DELETENODEBUFFER(t);
    DELETEVARCONSTLIST(list);
  }
  StepSource Source(Integrator m, double tolerance = kDefaultTolerance) const {
    StepSource s;
    s.count = int(trees.size());
    for (int i = 0; i < s.count; ++i) {
      s.trees[i] = NodeCells(trees[i]);
      s.letters[i] = texts[size_t(i)][0];
    }
    s.flow = true;
    s.list = VarConstCells(list);
    s.integrator = m;
    s.tolerance = tolerance;
    return s;
  }
};

// The circle x' = -y, y' = x from (1, 0): after time t, (cos t, sin t).
double CircleError(Integrator m, double dt, int steps, double tolerance = kDefaultTolerance) {
  Flow f({"x'=-y", "y'=x"});
  Stepper st;
  st.Load(f.Source(m, tolerance));
  double p[2] = {1, 0};
  st.Run(p, dt, uint64_t(steps));
  const double t = dt * steps;
  return std::hypot(p[0] - std::cos(t), p[1] - std::sin(t));
}

TEST(Integrators, NamesReadBack) {
  for (Integrator m : {Integrator::kEuler, Integrator::kRk4, Integrator::kDopri5}) {
    Integrator back = Integrator::kEuler;
    ASSERT_TRUE(ParseIntegrator(IntegratorName(m), back));
    EXPECT_EQ(back, m);
  }
  Integrator out = Integrator::kRk4;
  for (const char* bad : {"", "Euler", "rk45", "dopri", "rk4 "}) EXPECT_FALSE(ParseIntegrator(bad, out)) << bad;
  EXPECT_EQ(out, Integrator::kRk4);
}

// Halving the step divides Euler's error by 2 and RK4's by 16; dopri5's follows
// its tolerance, whatever the output step.
TEST(Integrators, ErrorsFallWithTheStepAsTheirOrder) {
  const double euler = CircleError(Integrator::kEuler, 0.01, 1000);
  const double eulerHalf = CircleError(Integrator::kEuler, 0.005, 2000);
  EXPECT_NEAR(euler / eulerHalf, 2.0, 0.1);
  const double rk4 = CircleError(Integrator::kRk4, 0.1, 100);
  const double rk4Half = CircleError(Integrator::kRk4, 0.05, 200);
  EXPECT_NEAR(rk4 / rk4Half, 16.0, 1.0);
  EXPECT_LT(rk4, 1e-5);
  for (double tolerance : {1e-6, 1e-9, 1e-12}) {
    for (double dt : {0.01, 0.5}) {
      const double e = CircleError(Integrator::kDopri5, dt, int(10 / dt), tolerance);
      EXPECT_LT(e, 100 * tolerance) << tolerance << " at " << dt;
    }
  }
}

// dopri5 keeps its own steps between calls: one run of 60 steps, 60 calls of one
// step, and two orbits stepped in turn all give the same bits.
TEST(Integrators, Dopri5OrbitsGoOnAcrossCallsAndInterleave) {
  Flow f({"x'=10*(y-x)", "y'=x*(28-z)-y", "z'=x*y-8/3*z"});
  const StepSource src = f.Source(Integrator::kDopri5, 1e-8);
  for (StepPath path : {StepPath::kReference, StepPath::kCompiled, StepPath::kJit}) {
    SCOPED_TRACE(int(path));
    Stepper whole, single;
    whole.Load(src, path);
    single.Load(src, path);
    double a[3] = {1, 1, 20}, b[3] = {-5, -3, 25};
    std::vector<double> ra(60), rb(60);
    whole.Run(a, 0.02, 60, ra.data(), 0);
    whole.Run(b, 0.02, 60, rb.data(), 0);
    double p[3] = {1, 1, 20}, q[3] = {-5, -3, 25};
    for (int k = 0; k < 60; ++k) {
      single.Step(p, 0.02);
      single.Step(q, 0.02);
      ASSERT_EQ(p[0], ra[size_t(k)]) << k;
      ASSERT_EQ(q[0], rb[size_t(k)]) << k;
    }
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p[i], a[i]);
      EXPECT_EQ(q[i], b[i]);
    }
  }
}

// An orbit goes on only over the same field: after a constant changes, the
// point it was left at starts afresh, as a new state would start it.
TEST(Integrators, Dopri5StartsAfreshWhenAConstantChanges) {
  Flow f({"x'=-k*y", "y'=x"});
  VarConstCells(f.list)['k' - 'a'].dValue = 1;
  Stepper st, fresh;
  st.Load(f.Source(Integrator::kDopri5));
  double p[2] = {1, 0};
  st.Run(p, 0.3, 5);
  st.SetCell('k' - 'a', 2);
  VarConstCells(f.list)['k' - 'a'].dValue = 2;
  fresh.Load(f.Source(Integrator::kDopri5));
  double q[2] = {p[0], p[1]};
  st.Run(p, 0.3, 5);
  fresh.Run(q, 0.3, 5);
  EXPECT_EQ(p[0], q[0]);
  EXPECT_EQ(p[1], q[1]);
}

// Backwards in time, no time at all, and a flow that leaves for infinity at t = 1
// (x' = x^2 from 1): dopri5 gives up within its bound of internal steps and says
// NaN from then on; RK4 overflows.
TEST(Integrators, EdgesOfTime) {
  {
    Flow f({"x'=-y", "y'=x"});
    Stepper st;
    st.Load(f.Source(Integrator::kDopri5, 1e-10));
    double p[2] = {1, 0};
    st.Run(p, -0.1, 10);
    EXPECT_NEAR(p[0], std::cos(1.0), 1e-8);
    EXPECT_NEAR(p[1], -std::sin(1.0), 1e-8);
    const double before[2] = {p[0], p[1]};
    st.Run(p, 0.0, 3);
    EXPECT_EQ(p[0], before[0]);
    EXPECT_EQ(p[1], before[1]);
  }
  Flow f({"x'=x^2"});
  for (Integrator m : {Integrator::kRk4, Integrator::kDopri5}) {
    SCOPED_TRACE(IntegratorName(m));
    Stepper st;
    st.Load(f.Source(m));
    double x = 1;
    st.Run(&x, 0.1, 5);  // t = 0.5: 1 / (1 - t)
    EXPECT_NEAR(x, 2.0, m == Integrator::kRk4 ? 1e-3 : 1e-5);
    st.Run(&x, 0.1, 20);
    EXPECT_FALSE(std::isfinite(x));
    st.Run(&x, 0.1, 3);
    EXPECT_FALSE(std::isfinite(x));
  }
}

}  // namespace
