// Exact derivatives: the table's rules at the edges of the domains, every
// function against a difference quotient where it is smooth, and the Jacobian of
// whole steps against the steps themselves.
#include "formula/tangent.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "formula/derivatives.h"
#include "formula/formel.h"
#include "formula/functions.h"
#include "formula/jit.h"
#include "formula/mathfn.h"
#include "support/formula_cases.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Formulas parsed into one list.
struct Parsed {
  HVARCONSTLIST list = CREATEVARCONSTLIST();
  std::vector<HNODEBUFFER> trees;
  std::vector<std::string> texts;
  explicit Parsed(const std::vector<std::string>& formulas) {
    for (const std::string& f : formulas) {
      trees.push_back(CREATENODEBUFFER());
      texts.push_back(f);
      EXPECT_NE(MAKETREE(texts.back().data(), list, trees.back()), 0) << f;
    }
  }
  Parsed(const Parsed&) = delete;
  ~Parsed() {
    for (auto t : trees) DELETENODEBUFFER(t);
    DELETEVARCONSTLIST(list);
  }
  void Set(char c, double v) { VarConstCells(list)[c - 'a'].dValue = v; }
  StepSource Source(Integrator m = Integrator::kEuler) const {
    StepSource s;
    s.count = int(trees.size());
    for (int i = 0; i < s.count; ++i) {
      s.trees[i] = NodeCells(trees[i]);
      s.letters[i] = texts[size_t(i)][0];
    }
    s.flow = texts[0][1] == '\'';
    s.list = VarConstCells(list);
    s.integrator = m;
    return s;
  }
};

// NaN equals NaN here.
void ExpectSame(double got, double want, const std::string& what) {
  if (std::isnan(want))
    EXPECT_TRUE(std::isnan(got)) << what << ": " << got;
  else
    EXPECT_EQ(got, want) << what;
}

// The stated rules, where calculus has no plain answer or the value is a substitute.
TEST(Derivatives, RulesAtTheEdges) {
  const struct {
    const char* what;
    double got, want;
  } cases[] = {
      {"pow(-2, 3) in a", dmath::DPowBase(-2, 3), 12},
      {"pow(-2, 3) in b", dmath::DPowExponent(-2, 3), kNaN},
      {"pow(-2, 0.5) in a", dmath::DPowBase(-2, 0.5), kNaN},
      {"pow(-2, -1) in a", dmath::DPowBase(-2, -1), -0.25},
      {"pow(0, 0.5) in a", dmath::DPowBase(0, 0.5), DBL_MAX},
      {"pow(0, 1) in a", dmath::DPowBase(0, 1), 1},
      {"pow(0, 3) in a", dmath::DPowBase(0, 3), 0},
      {"pow(0, -1) in a (substitute)", dmath::DPowBase(0, -1), 0},
      {"pow(0, 2) in b", dmath::DPowExponent(0, 2), 0},
      {"pow(2, 3) in b", dmath::DPowExponent(2, 3), 8 * std::log(2.0)},
      {"0^3", dmath::DPowIntegral(0, 3), 0},
      {"0^-2 (substitute)", dmath::DPowIntegral(0, -2), 0},
      {"abs at 0", dmath::DAbs(0, 0), 0},
      {"abs at -0", dmath::DAbs(-0.0, 0), 0},
      {"abs at -3", dmath::DAbs(-3, 0), -1},
      {"floor at 2", dmath::DZero(2, 0), 0},
      {"floor at 2.5", dmath::DZero(2.5, 0), 0},
      {"sqrt at 0", dmath::DSqrt(0, 0), DBL_MAX},
      {"sqrt at -1", dmath::DSqrt(-1, 0), kNaN},
      {"ln at 0 (substitute)", dmath::DLn(0, 0), 0},
      {"ln at -1", dmath::DLn(-1, 0), kNaN},
      {"ln at inf (substitute)", dmath::DLn(HUGE_VAL, 0), 0},
      {"exp at 710 (substitute)", dmath::DExp(710, 0), 0},
      {"exp at -709 (substitute)", dmath::DExp(-709, 0), 0},
      {"asin at 1", dmath::DAsin(1, 0), DBL_MAX},
      {"acos at -1", dmath::DAcos(-1, 0), -DBL_MAX},
      {"asin at 2", dmath::DAsin(2, 0), kNaN},
      {"sinh at 1000 (substitute)", dmath::DSinh(1000, 0), 0},
      {"cosh at -1000 (substitute)", dmath::DCosh(-1000, 0), 0},
      {"min(1, 1) in a", dmath::DMinA(1, 1), 1},
      {"min(1, 1) in b", dmath::DMinB(1, 1), 0},
      {"max(2, 1) in b", dmath::DMaxB(2, 1), 0},
      {"mod(7, 2) in b", dmath::DModB(7, 2), -3},
      {"mod(7, 0)", dmath::DModA(7, 0), kNaN},
      {"atan2(0, 0) (substitute)", dmath::DAtan2Y(0, 0), 0},
      {"sin at 2^53", dmath::DSin(9007199254740992.0, 0), kNaN},
  };
  for (const auto& c : cases) ExpectSame(c.got, c.want, c.what);
}

// The slopes of exp, sinh, cosh and tanh are the program's own values of exp, cosh,
// sinh and tanh, bit for bit: the C library's functions, whose bits vary with its
// version, would make the exponents differ between machines.
TEST(Derivatives, SlopesAreTheProgramsOwnMath) {
  std::mt19937_64 g(5);
  for (int k = 0; k < 2000; ++k) {
    const double a = std::uniform_real_distribution<double>(-700, 700)(g) / (k % 2 ? 1 : 300);
    const double t = mathfn::Tanh(a);
    const struct {
      const char* what;
      double got, want;
    } cases[] = {
        {"exp", dmath::DExp(a, 0), mathfn::Exp(a)},
        {"sinh", dmath::DSinh(a, 0), mathfn::Cosh(a)},
        {"cosh", dmath::DCosh(a, 0), mathfn::Sinh(a)},
        {"tanh", dmath::DTanh(a, 0), 1.0 - t * t},
        {"pow in b", dmath::DPowExponent(1.5, a), mathfn::Pow(1.5, a) * mathfn::Ln(1.5)},
    };
    for (const auto& c : cases) ASSERT_TRUE(Same(c.got, c.want)) << c.what << " at " << Hex(a);
  }
}

// Every function of the table, where it is smooth, against the central difference
// quotient of its own values; every slot is filled.
TEST(Derivatives, EveryFunctionAgreesWithItsDifferenceQuotient) {
  std::mt19937_64 g(3);
  for (const fn::Function& f : fn::Functions()) {
    SCOPED_TRACE(f.name);
    ASSERT_NE(f.dA, nullptr);
    if (f.arity == 2) {
      ASSERT_NE(f.dB, nullptr);
    }
    int checked = 0;
    for (int trial = 0; trial < 400 && checked < 50; ++trial) {
      const double a = std::uniform_real_distribution<double>(-3, 3)(g);
      const double b = std::uniform_real_distribution<double>(-3, 3)(g);
      const double h = 1e-6;
      auto value = [&](double x, double y) { return f.arity == 1 ? f.unary(x) : f.binary(x, y); };
      const double da = (value(a + h, b) - value(a - h, b)) / (2 * h);
      const double db = (value(a, b + h) - value(a, b - h)) / (2 * h);
      // Skip the steps and the poles: where the quotient is no slope.
      const double scale = 1 + std::fabs(da) + std::fabs(db);
      if (!std::isfinite(da) || !std::isfinite(db) || scale > 1e3) continue;
      const double da2 = (value(a + 2 * h, b) - value(a - 2 * h, b)) / (4 * h);
      const double db2 = (value(a, b + 2 * h) - value(a, b - 2 * h)) / (4 * h);
      if (std::fabs(da - da2) > 1e-5 * scale || std::fabs(db - db2) > 1e-5 * scale) continue;
      EXPECT_NEAR(f.dA(a, b), da, 1e-6 * scale) << a << ", " << b;
      if (f.arity == 2) {
        EXPECT_NEAR(f.dB(a, b), db, 1e-6 * scale) << a << ", " << b;
      }
      ++checked;
    }
    EXPECT_GE(checked, 20);
  }
}

// Forward mode through whole formulas: the Jacobian of each against difference
// quotients; the values the compiled step's bits.
TEST(Tangent, JacobiansOfFormulasMatchTheirQuotients) {
  const std::vector<std::vector<std::string>> systems = {
      {"x=y+1-a*x^2", "y=b*x"},
      {"x=sin(a*y)+c*cos(a*x)", "y=sin(b*x)+c*cos(b*y)"},
      {"x=pow(x^2+1,0.7)/y-ln(y)", "y=exp(-x)*atan2(x,y)+sqrt(y)"},
      {"x=x^3-x^(-2)+tan(x*y)", "y=abs(x-2)*tanh(y)+mod(x,3)+min(x,y)*max(y,1)"},
  };
  for (const auto& sys : systems) {
    Parsed p(sys);
    SCOPED_TRACE(sys[0]);
    p.Set('a', 1.4);
    p.Set('b', 0.3);
    p.Set('c', 0.7);
    TangentProgram t;
    ASSERT_TRUE(t.Load(p.Source()));
    Stepper st;
    st.Load(p.Source(), StepPath::kCompiled);
    const double x[2] = {0.61, 1.37};
    double f[2], jac[4], g[2];
    t.Jacobian(x, f, jac);
    st.Evaluate(x, g);
    EXPECT_EQ(f[0], g[0]);
    EXPECT_EQ(f[1], g[1]);
    for (int j = 0; j < 2; ++j) {
      const double h = 1e-6;
      double xp[2] = {x[0], x[1]}, xm[2] = {x[0], x[1]}, fp[2], fm[2];
      xp[j] += h;
      xm[j] -= h;
      st.Evaluate(xp, fp);
      st.Evaluate(xm, fm);
      for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(jac[i * 2 + j], (fp[i] - fm[i]) / (2 * h), 1e-6 * (1 + std::fabs(jac[i * 2 + j])))
            << i << "," << j;
    }
  }
}

// The step's Jacobian, for a map and for a flow by each integrator: the next point
// is the step's own bits, the derivatives those of the step (difference quotients
// of whole steps), d/dconstant included.
TEST(Tangent, StepJacobianIsTheDerivativeOfTheStep) {
  Parsed map({"x=y+1-a*x^2", "y=b*x"});
  map.Set('a', 1.4);
  map.Set('b', 0.3);
  Parsed lorenz({"x'=s*(y-x)", "y'=x*(r-z)-y", "z'=x*y-b*z"});
  lorenz.Set('s', 10);
  lorenz.Set('r', 28);
  lorenz.Set('b', 8.0 / 3.0);
  const struct {
    Parsed* p;
    Integrator method;
    double dt;
    char constant;
    double tolerance;  // of the derivatives against the quotients, relative
  } cases[] = {
      {&map, Integrator::kEuler, 0.1, 'a', 1e-7},
      {&lorenz, Integrator::kEuler, 0.01, 'r', 1e-7},
      {&lorenz, Integrator::kRk4, 0.01, 'r', 1e-7},
      {&lorenz, Integrator::kDopri5, 0.05, 'r', 1e-5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p->texts[0] + " " + IntegratorName(c.method));
    StepSource src = c.p->Source(c.method);
    src.tolerance = 1e-12;
    TangentProgram t;
    ASSERT_TRUE(t.Load(src));
    const int n = t.Count();
    const double x[3] = {0.3, 0.2, 20};
    double next[3], jac[9], dc[3];
    ASSERT_TRUE(StepJacobian(t, c.method, c.dt, src.tolerance, x, next, jac, c.constant - 'a', dc));
    // The step as the views take it (dopri5 from a fresh start, as here).
    auto step = [&](const double* from, double* to, double constant) {
      c.p->Set(c.constant, constant);
      Stepper st;
      st.Load(c.p->Source(c.method), StepPath::kCompiled);
      std::memcpy(to, from, sizeof(double) * size_t(n));
      st.Run(to, c.dt, 1);
    };
    const double k = VarConstCells(c.p->list)[c.constant - 'a'].dValue;
    double own[3];
    step(x, own, k);
    if (c.method != Integrator::kDopri5) {
      for (int i = 0; i < n; ++i) EXPECT_EQ(next[i], own[i]) << i;
    }
    const double h = 1e-5;
    for (int j = 0; j <= n; ++j) {
      double xp[3] = {x[0], x[1], x[2]}, xm[3] = {x[0], x[1], x[2]}, fp[3], fm[3];
      if (j < n) {
        xp[j] += h;
        xm[j] -= h;
        step(xp, fp, k);
        step(xm, fm, k);
      } else {
        step(x, fp, k + h);
        step(x, fm, k - h);
      }
      c.p->Set(c.constant, k);
      for (int i = 0; i < n; ++i) {
        const double exact = j < n ? jac[i * n + j] : dc[i];
        EXPECT_NEAR(exact, (fp[i] - fm[i]) / (2 * h), c.tolerance * (1 + std::fabs(exact)))
            << "d" << i << "/d" << j;
      }
    }
  }
}

// The step of a point and its tangent vectors in machine code against the same
// step on the dual numbers, bit for bit, for each scheme and number of vectors,
// with the square's exactness test by FMA and by Dekker's product.
class TangentSteps {
 public:
  explicit TangentSteps(uint64_t seed) : values_(seed), g_(seed) {}

  // Steps p's system from random points and vectors (zeros among them, so that
  // the partials of arguments that do not move are skipped) on both paths.
  void Compare(const Parsed& p, const std::string& what) {
    const StepSource src = p.Source();
    const int n = src.count;
    const jit::Scheme schemes[] = {jit::Scheme::kMap, jit::Scheme::kEuler, jit::Scheme::kRk4};
    for (jit::Scheme scheme : schemes) {
      for (int m : {1, n, n + 1}) {
        TangentProgram code, dual;
        ASSERT_TRUE(code.Load(src) && dual.Load(src)) << what;
        ASSERT_TRUE(code.PrepareSteps(scheme, m));
        ASSERT_TRUE(dual.PrepareSteps(scheme, m, StepPath::kCompiled));
        ASSERT_EQ(code.StepsInMachineCode(), JitAvailable()) << what;
        ASSERT_FALSE(dual.StepsInMachineCode());
        for (int trial = 0; trial < 6; ++trial) {
          for (char c : std::string("abck")) {
            const double v = values_.Next();
            code.SetCell(c - 'a', v);
            dual.SetCell(c - 'a', v);
          }
          double x[2][compiled::kMaxFormulas], q[2][compiled::kMaxFormulas * kMaxDirections];
          for (int i = 0; i < n; ++i) x[0][i] = x[1][i] = values_.Next();
          for (int j = 0; j < m * n; ++j) q[0][j] = q[1][j] = g_() % 3 == 0 ? 0.0 : values_.Next();
          const double dt = trial % 2 ? 0.01 : values_.Next();
          code.StepTangents(x[0], q[0], dt);
          dual.StepTangents(x[1], q[1], dt);
          const std::string at = what + " scheme " + std::to_string(int(scheme)) + ", " +
                                 std::to_string(m) + " vectors, trial " + std::to_string(trial);
          for (int i = 0; i < n; ++i) ASSERT_TRUE(Same(x[0][i], x[1][i])) << at << " x" << i;
          for (int j = 0; j < m * n; ++j)
            ASSERT_TRUE(Same(q[0][j], q[1][j]))
                << at << " q" << j << ": " << Hex(q[0][j]) << " against " << Hex(q[1][j]);
        }
      }
    }
  }

 private:
  Values values_;
  std::mt19937_64 g_;
};

bool Parses(const std::vector<std::string>& texts) {
  HVARCONSTLIST list = CREATEVARCONSTLIST();
  bool ok = true;
  for (std::string t : texts) {
    HNODEBUFFER tree = CREATENODEBUFFER();
    ok = ok && MAKETREE(t.data(), list, tree) != 0;
    DELETENODEBUFFER(tree);
  }
  DELETEVARCONSTLIST(list);
  return ok;
}

// The lane code's cap decides whether the scalar code has FMA for x^2's test.
template <class F>
void WithAndWithoutFma(F&& f) {
  for (jit::LaneIsa isa : {jit::LaneIsa::kSse2, jit::LaneIsaHere()}) {
    SCOPED_TRACE("lane code " + std::to_string(int(isa)));
    jit::LimitLaneIsa(isa);
    f();
    if (::testing::Test::HasFatalFailure()) break;
  }
  jit::LimitLaneIsa(jit::LaneIsa::kAvx512);
}

TEST(TangentSteps, RandomFormulasStepAlikeInMachineCodeAndOnDualNumbers) {
  WithAndWithoutFma([] {
    Grammar grammar(21);
    TangentSteps steps(22);
    for (int systems = 0; systems < 150;) {
      const int n = 1 + systems % 3;
      std::vector<std::string> texts;
      for (int i = 0; i < n; ++i) texts.push_back(grammar.Formula("xyz"[i], false));
      if (!Parses(texts)) continue;
      Parsed p(texts);
      ++systems;
      std::string what;
      for (auto& t : texts) what += t + "  ";
      steps.Compare(p, what);
      if (::testing::Test::HasFatalFailure()) return;
    }
  });
}

// Every function of the table at the edges of its domain and its substitutes.
TEST(TangentSteps, EveryFunctionAtItsEdgesStepsAlike) {
  const double edges[] = {0.0, -0.0, 1.0, -1.0, 0.5, -2.0, 3.0, 9007199254740992.0,
                          709.7822265625, -708.39599609375, 710.0, kNaN, HUGE_VAL, -HUGE_VAL,
                          DBL_MAX, 1e-310};
  WithAndWithoutFma([&] {
    for (const fn::Function& f : fn::Functions()) {
      const std::string call =
          std::string(f.name) + (f.arity == 1 ? "(x)" : "(x,y)");
      Parsed p({"x=" + call + "+y", "y=" + call + "*y-x^2"});
      const StepSource src = p.Source();
      TangentProgram code, dual;
      ASSERT_TRUE(code.Load(src) && dual.Load(src)) << call;
      ASSERT_TRUE(code.PrepareSteps(jit::Scheme::kMap, 2));
      ASSERT_TRUE(dual.PrepareSteps(jit::Scheme::kMap, 2, StepPath::kCompiled));
      for (double a : edges)
        for (double b : edges) {
          double x[2][2] = {{a, b}, {a, b}}, q[2][4] = {{1, 0, 0, 1}, {1, 0, 0, 1}};
          code.StepTangents(x[0], q[0], 0.1);
          dual.StepTangents(x[1], q[1], 0.1);
          for (int j = 0; j < 4; ++j)
            ASSERT_TRUE(Same(q[0][j], q[1][j]))
                << call << " at " << Hex(a) << ", " << Hex(b) << ": q" << j << " "
                << Hex(q[0][j]) << " against " << Hex(q[1][j]);
          for (int i = 0; i < 2; ++i) ASSERT_TRUE(Same(x[0][i], x[1][i])) << call;
        }
    }
  });
}

// A whole step's Jacobian and its derivative in a constant from the machine code
// against the dual numbers, bit for bit, with and without the constant's column.
TEST(TangentSteps, StepJacobiansInMachineCodeAreTheDualNumbers) {
  Parsed henon({"x=y+1-a*x^2", "y=b*x"});
  henon.Set('a', 1.4);
  henon.Set('b', 0.3);
  Parsed trig({"x=sin(a*y)-cos(b*x)^2", "y=pow(abs(x),1.5)+mod(y,a)"});
  trig.Set('a', 1.7);
  trig.Set('b', -0.6);
  Parsed lorenz({"x'=s*(y-x)", "y'=x*(r-z)-y", "z'=x*y-b*z"});
  lorenz.Set('s', 10);
  lorenz.Set('r', 28);
  lorenz.Set('b', 8.0 / 3.0);
  const struct {
    Parsed* p;
    Integrator method;
    jit::Scheme scheme;
    char constant;
  } cases[] = {
      {&henon, Integrator::kEuler, jit::Scheme::kMap, 'a'},
      {&trig, Integrator::kEuler, jit::Scheme::kMap, 'b'},
      {&lorenz, Integrator::kEuler, jit::Scheme::kEuler, 'r'},
      {&lorenz, Integrator::kRk4, jit::Scheme::kRk4, 's'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.p->texts[0] + " " + IntegratorName(c.method));
    const StepSource src = c.p->Source(c.method);
    for (int cell : {-1, c.constant - 'a'}) {
      TangentProgram code, dual;
      ASSERT_TRUE(code.Load(src) && dual.Load(src));
      const int n = code.Count();
      ASSERT_TRUE(dual.PrepareSteps(c.scheme, n + (cell >= 0), StepPath::kCompiled, cell));
      double x[3] = {0.3, -0.7, 20};
      for (int step = 0; step < 20; ++step) {
        double next[2][3], jac[2][9], dc[2][3] = {};
        ASSERT_TRUE(StepJacobian(code, c.method, 0.01, 1e-9, x, next[0], jac[0], cell, dc[0]));
        ASSERT_TRUE(StepJacobian(dual, c.method, 0.01, 1e-9, x, next[1], jac[1], cell, dc[1]));
        EXPECT_EQ(code.StepsInMachineCode(), JitAvailable());
        EXPECT_FALSE(dual.StepsInMachineCode());
        for (int i = 0; i < n; ++i) {
          ASSERT_TRUE(Same(next[0][i], next[1][i])) << step;
          ASSERT_TRUE(Same(dc[0][i], dc[1][i])) << step << " d/dconstant " << i;
        }
        for (int j = 0; j < n * n; ++j) ASSERT_TRUE(Same(jac[0][j], jac[1][j])) << step << " " << j;
        std::memcpy(x, next[0], sizeof(double) * size_t(n));
      }
    }
  }
}

}  // namespace
