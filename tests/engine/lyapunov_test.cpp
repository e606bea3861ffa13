#include "engine/lyapunov.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/model_fixture.h"
#include "view/iterate.h"

namespace {

struct Case {
  const char* name;
  std::vector<const char*> formulas;
  std::vector<std::pair<char, double>> constants;
  std::vector<double> start;
  double dt;
  uint64_t steps;
  std::vector<double> published;  // per step (maps) or per unit time (flows)
  double tolerance;               // absolute, per exponent
};

class LyapunovTest : public ModelTest {
 protected:
  LyapunovResult Spectrum(const Case& c) {
    const int w = BuildAttractor(c.formulas, c.constants);
    EXPECT_GE(w, 0);
    attraktor& a = Attractor[w];
    LockAttractor(uint16_t(w));
    LyapunovSettings s;
    s.steps = c.steps;
    s.dt = c.dt;
    const LyapunovResult r = LyapunovSpectrum(AttractorSource(a), c.start.data(), s);
    UnlockAttractor(uint16_t(w));
    return r;
  }
};

// Published values: Henon (Sprott, Chaos and Time-Series Analysis), the logistic
// map at r = 4 (ln 2, exactly), Lorenz at sigma 10, rho 28, beta 8/3 (0.906, 0,
// -14.57). Lorenz is an Euler step of 0.001, so its figures are near, not exact.
TEST_F(LyapunovTest, MatchesPublishedSpectra) {
  const Case cases[] = {
      {"henon",
       {"x=y+1-a*x^2", "y=b*x"},
       {{'a', 1.4}, {'b', 0.3}},
       {0.1, 0.1},
       0.1,
       1000000,
       {0.4192, -1.6232},
       0.005},
      {"logistic", {"x=r*x*(1-x)"}, {{'r', 4}}, {0.1}, 0.1, 1000000, {std::log(2.0)}, 0.005},
      {"stable fixed point",
       {"x=k*x*(1-x)"},
       {{'k', 2.5}},
       {0.1},
       0.1,
       10000,
       {std::log(0.5)},
       1e-6},
      {"lorenz",
       {"x'=s*(y-x)", "y'=x*(r-z)-y", "z'=x*y-b*z"},
       {{'s', 10}, {'r', 28}, {'b', 8.0 / 3.0}},
       {1, 1, 20},
       0.001,
       500000,
       {0.906, 0.0, -14.57},
       0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LyapunovResult r = Spectrum(c);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.perTime, c.formulas[0][1] == '\'');
    ASSERT_EQ(r.exponents.size(), c.published.size());
    for (size_t k = 0; k + 1 < r.exponents.size(); ++k)
      EXPECT_GE(r.exponents[k], r.exponents[k + 1]);
    if (c.tolerance > 0) {
      for (size_t k = 0; k < c.published.size(); ++k)
        EXPECT_NEAR(r.exponents[k], c.published[k], c.tolerance) << "exponent " << k;
    } else {
      // A flow: the largest within 5 %, the zero exponent near zero, the sum
      // the divergence of the field (-(s + 1 + b)) within 1 %.
      EXPECT_NEAR(r.exponents[0], c.published[0], 0.05 * c.published[0]);
      EXPECT_NEAR(r.exponents[1], 0.0, 0.05);
      const double sum = r.exponents[0] + r.exponents[1] + r.exponents[2];
      EXPECT_NEAR(sum, -(10 + 1 + 8.0 / 3.0), 0.01 * (10 + 1 + 8.0 / 3.0));
    }
  }
}

// Lorenz by RK4 and dopri5: at a step where Euler is 15 % off, the largest
// exponent within 3 % of 0.906, the zero one near zero, and the sum the field's
// divergence -(s + 1 + b) within 0.2 %; the tangent orbit is the orbit a view
// steps, bit for bit.
TEST_F(LyapunovTest, FlowsUnderTheHigherOrderIntegrators) {
  const struct {
    Integrator method;
    double dt;
    uint64_t steps;
  } cases[] = {{Integrator::kRk4, 0.01, 100000}, {Integrator::kDopri5, 0.02, 25000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(IntegratorName(c.method));
    const int w = BuildAttractor({"x'=s*(y-x)", "y'=x*(r-z)-y", "z'=x*y-b*z"},
                                 {{'s', 10}, {'r', 28}, {'b', 8.0 / 3.0}});
    ASSERT_GE(w, 0);
    LockAttractor(uint16_t(w));
    StepSource src = AttractorSource(Attractor[w]);
    src.integrator = c.method;
    src.tolerance = 1e-9;
    LyapunovSettings s;
    s.steps = c.steps;
    s.dt = c.dt;
    const double start[3] = {1, 1, 20};
    const LyapunovResult r = LyapunovSpectrum(src, start, s);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.exponents.size(), 3u);
    EXPECT_NEAR(r.exponents[0], 0.906, 0.03 * 0.906);
    EXPECT_NEAR(r.exponents[1], 0.0, 0.01);
    const double sum = r.exponents[0] + r.exponents[1] + r.exponents[2];
    EXPECT_NEAR(sum, -(10 + 1 + 8.0 / 3.0), 0.002 * (10 + 1 + 8.0 / 3.0));
    // The orbit under its vectors against the view's steps.
    TangentOrbit orbit;
    orbit.Load(src, c.dt, 3);
    orbit.Start(start);
    ASSERT_TRUE(orbit.Transient(100));
    for (int k = 0; k < 100; ++k) ASSERT_TRUE(orbit.Step());
    Stepper view;
    view.Load(src);
    double x[3] = {1, 1, 20};
    view.Run(x, c.dt, 200);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(orbit.Point()[i], x[i]) << i;
    UnlockAttractor(uint16_t(w));
  }
}

// Where difference quotients failed and the exact tangents do not: the standard
// map at K = 6, its coordinates growing without bound (1.137, and a sum of 0 as
// the map keeps areas); Henon at a scale of 1e-30, the exponents of Henon; a
// logistic orbit in the square root's coordinates, which passes near 0 where
// pow(x, 0.5) has no value on the left (ln 2, as the logistic map's); x^3 at its
// fixed point 0, whose slope 0 is minus infinity.
TEST_F(LyapunovTest, ExactTangentsWhereDifferencesFail) {
  const Case cases[] = {
      {"standard map",
       {"p=p+k*sin(t)", "t=t+p+k*sin(t)"},
       {{'k', 6}},
       {0.5, 0.3},
       0.1,
       200000,
       {1.137, -1.137},
       0.02},
      {"henon at 1e-30",
       {"x=1e-30-a*1e30*x^2+y", "y=b*x"},
       {{'a', 1.4}, {'b', 0.3}},
       {1e-31, 1e-31},
       0.1,
       300000,
       {0.4192, -1.6232},
       0.005},
      {"logistic in square roots", {"x=16*x*(1-pow(x,0.5))^2"}, {}, {0.3}, 0.1, 300000,
       {std::log(2.0)}, 0.005},
      {"cube at 0", {"x=x^3", "y=0.5*y"}, {}, {0, 1}, 0.1, 1000, {std::log(0.5), -INFINITY}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LyapunovResult r = Spectrum(c);
    ASSERT_TRUE(r.ok) << "refused at step " << r.failedStep;
    ASSERT_EQ(r.exponents.size(), c.published.size());
    for (size_t k = 0; k < c.published.size(); ++k) {
      if (std::isinf(c.published[k]))
        EXPECT_EQ(r.exponents[k], c.published[k]) << "exponent " << k;
      else
        EXPECT_NEAR(r.exponents[k], c.published[k], c.tolerance > 0 ? c.tolerance : 1e-12)
            << "exponent " << k;
    }
  }
  // The standard map keeps areas: its exponents sum to 0 up to rounding.
  const LyapunovResult r = Spectrum(cases[0]);
  EXPECT_NEAR(r.exponents[0] + r.exponents[1], 0.0, 1e-9);
}

// Batch means: Henon's exponents (0.41925, -1.62323 over 10^6 steps) lie within
// a few standard errors, which shrink as 1/sqrt(steps); the trace comes at its
// interval and at the end.
TEST_F(LyapunovTest, StandardErrorsAndTheTrace) {
  const int w = BuildAttractor({"x=y+1-a*x^2", "y=b*x"}, {{'a', 1.4}, {'b', 0.3}});
  ASSERT_GE(w, 0);
  LockAttractor(uint16_t(w));
  const double start[2] = {0.1, 0.1};
  double errors[2] = {};
  for (int i = 0; i < 2; ++i) {
    LyapunovSettings s;
    s.steps = i == 0 ? 40000 : 640000;
    std::vector<uint64_t> traced;
    s.traceEvery = 7000;
    s.trace = [&](uint64_t step, const std::vector<double>& e) {
      traced.push_back(step);
      EXPECT_EQ(e.size(), 2u);
    };
    const LyapunovResult r = LyapunovSpectrum(AttractorSource(Attractor[w]), start, s);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.stderrs.size(), 2u);
    errors[i] = r.stderrs[0];
    EXPECT_LT(std::fabs(r.exponents[0] - 0.41925), 4 * r.stderrs[0] + 1e-4);
    EXPECT_LT(std::fabs(r.exponents[1] + 1.62323), 4 * r.stderrs[1] + 1e-4);
    ASSERT_FALSE(traced.empty());
    EXPECT_EQ(traced[0], 7000u);
    EXPECT_EQ(traced.back(), s.steps);
    EXPECT_EQ(r.zeroIndex, -1);  // a map has no zero exponent
  }
  // 16 times the steps: a quarter of the error, give or take the batches' noise.
  EXPECT_GT(errors[1] / errors[0], 0.25 / 1.8);
  EXPECT_LT(errors[1] / errors[0], 0.25 * 1.8);
  // One batch has no spread.
  LyapunovSettings one;
  one.steps = 1;
  const LyapunovResult r = LyapunovSpectrum(AttractorSource(Attractor[w]), start, one);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(std::isnan(r.stderrs[0]));
  UnlockAttractor(uint16_t(w));
}

TEST_F(LyapunovTest, KaplanYorkeDimension) {
  EXPECT_NEAR(KaplanYorke({0.4192, -1.6232}), 1 + 0.4192 / 1.6232, 1e-12);
  EXPECT_NEAR(KaplanYorke({0.906, 0, -14.57}), 2 + 0.906 / 14.57, 1e-12);
  EXPECT_DOUBLE_EQ(KaplanYorke({0.1, 0.2}), 2);
  EXPECT_DOUBLE_EQ(KaplanYorke({0.0, -1.0}), 1);
  EXPECT_TRUE(std::isnan(KaplanYorke({-0.1, -1.0})));
  EXPECT_DOUBLE_EQ(KaplanYorke({0.5, -INFINITY}), 1);
}

TEST_F(LyapunovTest, RefusesAnOrbitThatLeavesTheFiniteNumbers) {
  // x -> 3x^2 from 2: 12, 432, ... beyond the doubles at step 9, during the transient.
  Case grow{"grow", {"x=3*x^2"}, {}, {2}, 0.1, 100, {}, 0};
  LyapunovResult r = Spectrum(grow);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failedStep, 9u);
  EXPECT_FALSE(r.tangentFailed);
  // A pole: x -> 1/x^2 from 0 is infinite at once.
  Case pole{"pole", {"x=1/x^2"}, {}, {0}, 0.1, 100, {}, 0};
  r = Spectrum(pole);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failedStep, 1u);
}

TEST_F(LyapunovTest, SuperstablePointIsMinusInfinity) {
  // x -> 0.5 (a constant map) sends every tangent vector to zero.
  Case flat{"flat", {"x=0.5+0*x", "y=0.25*y"}, {}, {0.3, 1}, 0.1, 1000, {}, 0};
  const LyapunovResult r = Spectrum(flat);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.exponents.size(), 2u);
  EXPECT_NEAR(r.exponents[0], std::log(0.25), 1e-9);
  EXPECT_EQ(r.exponents[1], -INFINITY);
  EXPECT_TRUE(std::isnan(r.kaplanYorke));
}

TEST_F(LyapunovTest, StopFlagEndsTheRun) {
  std::atomic<bool> stop{true};
  const int w = BuildAttractor({"x=r*x*(1-x)"}, {{'r', 4}});
  LockAttractor(uint16_t(w));
  const double start[] = {0.1};
  const LyapunovResult r = LyapunovSpectrum(AttractorSource(Attractor[w]), start, {}, &stop);
  UnlockAttractor(uint16_t(w));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.stopped);
}

// The orbit and its vectors stepped in machine code and on the dual numbers: the
// same exponents, points and failures, bit for bit, for maps and for Euler and RK4
// flows (dopri5 steps on the dual numbers on both).
TEST_F(LyapunovTest, MachineCodeAndDualNumbersGiveTheSameBits) {
  const struct {
    std::vector<const char*> formulas;
    std::vector<std::pair<char, double>> constants;
    Integrator method;
    std::vector<double> start;
  } cases[] = {
      {{"x=y+1-a*x^2", "y=b*x"}, {{'a', 1.4}, {'b', 0.3}}, Integrator::kEuler, {0.1, 0.1}},
      {{"x=1+y-a*abs(x)", "y=b*x"}, {{'a', 1.7}, {'b', 0.5}}, Integrator::kEuler, {0.1, 0.1}},
      {{"x=sin(a*y)+c*cos(a*x)", "y=sin(b*x)+d*cos(b*y)"},
       {{'a', -1.4}, {'b', 1.6}, {'c', 1.0}, {'d', 0.7}},
       Integrator::kEuler,
       {0.1, 0.1}},
      {{"x=mod(x+y+k*sin(x),6.283185307179586)", "y=y+k*sin(x)"}, {{'k', 6}}, Integrator::kEuler,
       {0.5, 0.3}},
      {{"x=x^2+2"}, {}, Integrator::kEuler, {0.5}},  // leaves the numbers at step 11
      {{"x'=s*(y-x)", "y'=x*(r-z)-y", "z'=x*y-b*z"},
       {{'s', 10}, {'r', 28}, {'b', 8.0 / 3.0}},
       Integrator::kEuler,
       {1, 1, 20}},
      {{"x'=s*(y-x)", "y'=x*(r-z)-y", "z'=x*y-b*z"},
       {{'s', 10}, {'r', 28}, {'b', 8.0 / 3.0}},
       Integrator::kRk4,
       {1, 1, 20}},
      {{"x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)"},
       {{'a', 0.2}, {'b', 0.2}, {'c', 5.7}},
       Integrator::kRk4,
       {1, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.formulas[0]) + " " + IntegratorName(c.method));
    const int w = BuildAttractor(c.formulas, c.constants);
    ASSERT_GE(w, 0);
    attraktor& a = Attractor[w];
    LockAttractor(uint16_t(w));
    StepSource src = AttractorSource(a);
    src.integrator = c.method;
    TangentOrbit code, dual;
    code.Load(src, 0.01, src.count);
    dual.Load(src, 0.01, src.count, StepPath::kCompiled);
    UnlockAttractor(uint16_t(w));
    code.Start(c.start.data());
    dual.Start(c.start.data());
    EXPECT_EQ(code.Transient(10), dual.Transient(10));
    for (int k = 0; k < 3000; ++k) {
      const bool stepped = code.Step(), steppedToo = dual.Step();
      if (!stepped || !steppedToo) break;
    }
    EXPECT_EQ(code.Failed(), dual.Failed());
    EXPECT_EQ(code.TangentFailed(), dual.TangentFailed());
    for (int i = 0; i < code.Count(); ++i)
      EXPECT_TRUE(std::memcmp(&code.Point()[i], &dual.Point()[i], sizeof(double)) == 0) << i;
    const std::vector<double> e = code.Exponents(), f = dual.Exponents();
    for (size_t k = 0; k < e.size(); ++k)
      EXPECT_TRUE(std::memcmp(&e[k], &f[k], sizeof(double)) == 0 ||
                  (std::isnan(e[k]) && std::isnan(f[k])))
          << k << ": " << e[k] << " against " << f[k];
  }
}

}  // namespace
