// The compiled program, the machine code and the lane form against COMPUTE: random
// formulas from the grammar, random and extreme values, bit for bit.
#include "formula/compiled.h"
#include "formula/jit.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formula/formel.h"
#include "formula/jit.h"
#include "formula/mathfn.h"
#include "formula/stepper.h"
#include "support/formula_cases.h"

namespace {

// One attractor: formulas parsed into one list.
struct Parsed {
  HVARCONSTLIST list = CREATEVARCONSTLIST();
  std::vector<HNODEBUFFER> trees;
  std::vector<std::string> texts;
  Parsed() = default;
  Parsed(const Parsed&) = delete;
  ~Parsed() {
    for (auto t : trees) DELETENODEBUFFER(t);
    DELETEVARCONSTLIST(list);
  }
  bool Add(std::string text) {
    trees.push_back(CREATENODEBUFFER());
    texts.push_back(text);
    return MAKETREE(texts.back().data(), list, trees.back()) != 0;
  }
  StepSource Source() const {
    StepSource s;
    s.count = int(trees.size());
    for (int i = 0; i < s.count; ++i) {
      s.trees[i] = NodeCells(trees[i]);
      s.letters[i] = texts[i][0];
    }
    s.flow = texts[0][1] == '\'';
    s.list = VarConstCells(list);
    return s;
  }
  const node* Tree(int i) const { return NodeCells(trees[i]); }
};

TEST(CompiledSquare, EqualsTheMultipliedOutPowerWhereTheDoubleProductDoesNot) {
  Values values(7);
  int naiveDiffers = 0;
  for (int k = 0; k < 1000000; ++k) {
    // Mostly ordinary numbers: there one square in a few thousand rounds twice.
    const double x = k % 4 ? std::uniform_real_distribution<double>(-3, 3)(values.rng())
                           : values.Next();
    const double want = mathfn::Pow(x, 2.0);
    ASSERT_TRUE(Same(compiled::CompiledSquare(x), want)) << Hex(x);
    if (!Same(x * x, want)) ++naiveDiffers;
  }
  // The fixture reaches the values where x*x alone would be wrong.
  EXPECT_GT(naiveDiffers, 10);
}

TEST(CompiledProgram, RandomFormulasGiveTheBitsOfCompute) {
  Grammar grammar(1);
  Values values(2);
  int formulas = 0;
  while (formulas < 4000) {
    Parsed p;
    if (!p.Add(grammar.Formula('x', false))) continue;
    ++formulas;
    const node* tree = p.Tree(0);
    compiled::Program program;
    ASSERT_TRUE(program.Compile(&tree, 1, VarConstCells(p.list))) << p.texts[0];
    std::vector<double> regs(size_t(program.Registers()));
    program.InitRegisters(regs.data());
    LPVARCONSTLIST cells = VarConstCells(p.list);
    for (int trial = 0; trial < 12; ++trial) {
      for (char c : std::string("xyzabck")) cells[c - 'a'].dValue = values.Next();
      for (int i = 0; i < kListCells; ++i) regs[size_t(i)] = cells[i].dValue;
      program.Run(regs.data());
      const double want = COMPUTE(const_cast<node*>(tree), tree[0].wRight, cells);
      const double got = regs[program.Result(0)];
      ASSERT_TRUE(Same(got, want)) << p.texts[0] << " x=" << Hex(cells['x' - 'a'].dValue)
                                   << " y=" << Hex(cells['y' - 'a'].dValue)
                                   << ": " << Hex(got) << " vs " << Hex(want);
    }
  }
}

// Steps the system on every path, scalar and in lanes, and compares every
// coordinate after every step with COMPUTE's.
void CompareSystem(const Parsed& p, Values& values, const std::string& what,
                   Integrator method = Integrator::kEuler) {
  StepSource src = p.Source();
  src.integrator = method;
  const int n = src.count;
  LPVARCONSTLIST cells = VarConstCells(p.list);
  for (char c : std::string("abck")) cells[c - 'a'].dValue = values.Next();
  Stepper reference, portable, fast, lanes;
  reference.Load(src, StepPath::kReference);
  ASSERT_EQ(reference.Path(), StepPath::kReference);
  portable.Load(src, StepPath::kCompiled);
  ASSERT_EQ(portable.Path(), StepPath::kCompiled) << what;
  fast.Load(src, StepPath::kJit);
  lanes.Load(src, StepPath::kJit);
  ASSERT_NE(fast.Path(), StepPath::kReference) << what;
  const double dt = 0.1;
  constexpr int kSteps = 6;
  // Lane l starts at its own point, with its own value of constant k.
  double laneK[kLanes], start[kLanes][10], points[10 * kLanes], record[kSteps * kLanes];
  for (int l = 0; l < kLanes; ++l) {
    laneK[l] = values.Next();
    for (int i = 0; i < n; ++i) points[i * kLanes + l] = start[l][i] = values.Next();
  }
  const int coord = n - 1;
  // The portable lanes, from the same points: the same bits as the machine code's.
  Stepper portableLanes;
  portableLanes.Load(src, StepPath::kCompiled);
  double points2[10 * kLanes], record2[kSteps * kLanes];
  std::memcpy(points2, points, sizeof points2);
  portableLanes.RunLanes(points2, dt, kSteps, record2, coord, 'k' - 'a', laneK);
  lanes.RunLanes(points, dt, kSteps, record, coord, 'k' - 'a', laneK);
  for (int j = 0; j < kSteps * kLanes; ++j)
    ASSERT_TRUE(Same(record2[j], record[j])) << what << " portable lanes, record " << j;
  for (int j = 0; j < n * kLanes; ++j)
    ASSERT_TRUE(Same(points2[j], points[j])) << what << " portable lanes, point " << j;
  // The whole point of every lane after every step, from the machine code's
  // registers and from the portable lanes, against the lanes a step at a time.
  {
    Stepper whole, wholePortable, byStep;
    whole.Load(src, StepPath::kJit);
    wholePortable.Load(src, StepPath::kCompiled);
    byStep.Load(src, StepPath::kJit);
    double p1[10 * kLanes] = {}, p2[10 * kLanes] = {}, p3[10 * kLanes] = {};
    for (int l = 0; l < kLanes; ++l)
      for (int i = 0; i < n; ++i) p1[i * kLanes + l] = p2[i * kLanes + l] = p3[i * kLanes + l] = start[l][i];
    double r1[kSteps * 10 * kLanes], r2[kSteps * 10 * kLanes];
    whole.RunLanesPoints(p1, dt, kSteps, r1);
    wholePortable.RunLanesPoints(p2, dt, kSteps, r2);
    for (int k = 0; k < kSteps; ++k) {
      byStep.RunLanes(p3, dt, 1, nullptr, 0);
      for (int j = 0; j < n * kLanes; ++j) {
        ASSERT_TRUE(Same(r1[k * n * kLanes + j], p3[j])) << what << " whole lanes, step " << k;
        ASSERT_TRUE(Same(r2[k * n * kLanes + j], p3[j])) << what << " whole portable lanes";
      }
    }
    for (int j = 0; j < n * kLanes; ++j) ASSERT_TRUE(Same(p1[j], p3[j])) << what;
  }
  for (int l = 0; l < kLanes; ++l) {
    reference.SetCell('k' - 'a', laneK[l]);
    fast.SetCell('k' - 'a', laneK[l]);
    portable.SetCell('k' - 'a', laneK[l]);
    double a[10], b[10], c[10];
    std::memcpy(a, start[l], sizeof a);
    std::memcpy(b, start[l], sizeof b);
    std::memcpy(c, start[l], sizeof c);
    for (int k = 0; k < kSteps; ++k) {
      reference.Step(a, dt);
      fast.Step(b, dt);
      portable.Step(c, dt);
      for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(Same(b[i], a[i])) << what << " step " << k << " coordinate " << i << ": "
                                      << Hex(b[i]) << " vs " << Hex(a[i]);
        ASSERT_TRUE(Same(c[i], a[i])) << what << " compiled, step " << k << " coordinate " << i;
      }
      ASSERT_TRUE(Same(record[k * kLanes + l], a[coord])) << what << " lane " << l;
    }
    for (int i = 0; i < n; ++i) ASSERT_TRUE(Same(points[i * kLanes + l], a[i])) << what;
    // Both leave the variables as the last step bound them.
    for (int i = 0; i < n; ++i) {
      const int c = p.texts[size_t(i)][0] - 'a';
      ASSERT_TRUE(Same(fast.Cell(c), reference.Cell(c))) << what;
    }
  }
  // Many steps in one call, recording, as a sweep runs them.
  double a[10], b[10], ra[50], rb[50];
  std::memcpy(a, start[0], sizeof a);
  std::memcpy(b, start[0], sizeof b);
  reference.Run(a, dt, 50, ra, 0);
  fast.Run(b, dt, 50, rb, 0);
  for (int k = 0; k < 50; ++k) ASSERT_TRUE(Same(rb[k], ra[k])) << what << " run step " << k;
  // Whole points recorded, as a 2D or 3D render runs them, on every path.
  for (Stepper* st : {&fast, &portable, &reference}) {
    double pa[10], pb[10], whole[20 * 10];
    std::memcpy(pa, start[1], sizeof pa);
    std::memcpy(pb, start[1], sizeof pb);
    st->RunPoints(pb, dt, 20, whole);
    for (int k = 0; k < 20; ++k) {
      reference.Step(pa, dt);
      for (int i = 0; i < n; ++i)
        ASSERT_TRUE(Same(whole[k * n + i], pa[i])) << what << " points, step " << k;
    }
    for (int i = 0; i < n; ++i) ASSERT_TRUE(Same(pb[i], pa[i])) << what;
  }
}

// The lane code of every instruction set this processor runs, the best last;
// none when there is no machine code.
std::vector<jit::LaneIsa> LaneIsas() {
  std::vector<jit::LaneIsa> isas;
  for (jit::LaneIsa isa : {jit::LaneIsa::kSse2, jit::LaneIsa::kAvx2, jit::LaneIsa::kAvx512})
    if (JitAvailable() && isa <= jit::LaneIsaHere()) isas.push_back(isa);
  if (isas.empty()) isas.push_back(jit::LaneIsa::kNone);
  return isas;
}

// Runs f once for each instruction set of the lane code, then lifts the cap.
template <class F>
void OnEveryLaneIsa(F&& f) {
  for (jit::LaneIsa isa : LaneIsas()) {
    SCOPED_TRACE("lane code " + std::to_string(int(isa)));
    jit::LimitLaneIsa(isa);
    f(isa);
    if (::testing::Test::HasFatalFailure()) break;
  }
  jit::LimitLaneIsa(jit::LaneIsa::kAvx512);
}

TEST(Stepper, RandomSystemsStepAlikeOnEveryPath) {
  Grammar grammar(3);
  Values values(4);
  int systems = 0;
  while (systems < 1200) {
    Parsed p;
    const int n = 1 + systems % 3;
    const bool flow = systems % 4 == 3;
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) ok = p.Add(grammar.Formula("xyz"[i], flow));
    if (!ok) continue;
    ++systems;
    std::string what;
    for (auto& t : p.texts) what += t + "  ";
    OnEveryLaneIsa([&](jit::LaneIsa) { CompareSystem(p, values, what); });
    if (HasFatalFailure()) return;
  }
}

// RK4 and dopri5 run on the formulas' evaluations: every path, scalar and in
// lanes, in whole runs and step by step, gives the same bits for each.
TEST(Stepper, RandomFlowsStepAlikeOnEveryPathForEachIntegrator) {
  for (Integrator method : {Integrator::kRk4, Integrator::kDopri5}) {
    SCOPED_TRACE(IntegratorName(method));
    Grammar grammar(11);
    Values values(12);
    int systems = 0;
    while (systems < 120) {
      Parsed p;
      const int n = 1 + systems % 3;
      bool ok = true;
      for (int i = 0; i < n && ok; ++i) ok = p.Add(grammar.Formula("xyz"[i], true));
      if (!ok) continue;
      ++systems;
      std::string what;
      for (auto& t : p.texts) what += t + "  ";
      CompareSystem(p, values, what, method);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(Stepper, KnownFlowsStepAlikeForEachIntegrator) {
  const std::vector<std::vector<std::string>> systems = {
      {"x'=k*(y-x)", "y'=x*(28-z)-y", "z'=x*y-8/3*z"},
      {"x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)"},
      // Math calls (no vector lanes), and a square that may need Pow.
      {"x'=y", "y'=-0.2*y-x^3+k*cos(z)", "z'=1"},
      {"x'=x^2-k", "y'=x"},
  };
  Values values(13);
  for (Integrator method : {Integrator::kRk4, Integrator::kDopri5})
    for (const auto& sys : systems) {
      Parsed p;
      std::string what = std::string(IntegratorName(method)) + ": ";
      for (const auto& f : sys) {
        ASSERT_TRUE(p.Add(f)) << f;
        what += f + "  ";
      }
      OnEveryLaneIsa([&](jit::LaneIsa) {
        for (int trial = 0; trial < 3; ++trial) CompareSystem(p, values, what, method);
      });
    }
}

TEST(Stepper, KnownAttractorsStepAlike) {
  const std::vector<std::vector<std::string>> systems = {
      {"x=y+1-a*x^2", "y=x*b"},
      {"x=x*(1+k*(1-x))"},
      {"x=sin(a*y)+c*cos(a*x)", "y=sin(b*x)+k*cos(b*y)"},
      {"x=sin(a*y)-cos(b*x)", "y=sin(c*x)-cos(k*y)"},  // de Jong
      {"x=1+k*(x*cos(0.4-6/(1+x^2+y^2))-y*sin(0.4-6/(1+x^2+y^2)))",
       "y=k*(x*sin(0.4-6/(1+x^2+y^2))+y*cos(0.4-6/(1+x^2+y^2)))"},  // Ikeda
      {"x=1+y-a*abs(x)", "y=b*x"},  // Lozi
      {"x=mod(x+k*sin(2*3.141592653589793*x)/6.283185307179586+a,1)"},  // circle map
      {"x=atan2(y,x)+sqrt(abs(x*y))-min(x,k)*max(y,a)", "y=tanh(x)-sinh(y/9)*cosh(k)+floor(y)"},
      {"x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)"},
      // A letter bound twice: the later formula's coordinate is what reads see.
      {"x=y+1", "x=x*2", "y=x-k"},
      // Formulas that read no variable, and one that reads a number only.
      {"x=2^3^2", "y=-2^2+k"},
  };
  Values values(5);
  for (const auto& sys : systems) {
    Parsed p;
    std::string what;
    for (const auto& f : sys) {
      ASSERT_TRUE(p.Add(f)) << f;
      what += f + "  ";
    }
    OnEveryLaneIsa([&](jit::LaneIsa) {
      for (int trial = 0; trial < 50; ++trial) CompareSystem(p, values, what);
    });
  }
}

// Steps that call math functions get lane code of their own (the functions on all
// 16 lanes a call), in every instruction set: the lanes do not fall back to the
// scalar code lane by lane.
TEST(Stepper, StepsWithMathCallsRunInLaneCode) {
  if (!JitAvailable()) GTEST_SKIP() << "no machine code in this build";
  const std::vector<std::vector<std::string>> systems = {
      {"x=sin(a*y)+c*cos(a*x)", "y=sin(b*x)+k*cos(b*y)"},
      {"x=k*sin(x)"},
      {"x=pow(abs(x),1.5)-atan2(x,k)+exp(-x*x)+ln(1+x*x)"},
  };
  for (const auto& sys : systems) {
    Parsed p;
    for (const auto& f : sys) ASSERT_TRUE(p.Add(f)) << f;
    OnEveryLaneIsa([&](jit::LaneIsa isa) {
      Stepper st;
      st.Load(p.Source(), StepPath::kJit);
      EXPECT_EQ(st.LaneCode(), isa) << sys[0];
    });
  }
}

// A bounded chaotic quadratic map squares thousands of unrelated values, some of
// which round differently in double than multiplied out in long double.
TEST(Stepper, LongQuadraticOrbitsStayBitIdentical) {
  OnEveryLaneIsa([](jit::LaneIsa isa) {
    Parsed p;
    ASSERT_TRUE(p.Add("x=k-x^2"));
    Stepper reference, portable, fast, lanes;
    reference.Load(p.Source(), StepPath::kReference);
    portable.Load(p.Source(), StepPath::kCompiled);
    fast.Load(p.Source(), StepPath::kJit);
    lanes.Load(p.Source(), StepPath::kJit);
    ASSERT_EQ(lanes.LaneCode(), isa);
    constexpr int kSteps = 4000;
    double k[kLanes], x[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      k[l] = 1.5 + l / 64.0;
      x[l] = 0.1 + l / 100.0;
    }
    std::vector<double> record(size_t(kSteps) * kLanes);
    lanes.RunLanes(x, 0.1, kSteps, record.data(), 0, 'k' - 'a', k);
    for (int l = 0; l < kLanes; ++l) {
      double a = 0.1 + l / 100.0, b = a, c = a;
      std::vector<double> rb(kSteps);
      for (Stepper* s : {&reference, &portable, &fast}) s->SetCell('k' - 'a', k[l]);
      fast.Run(&b, 0.1, kSteps, rb.data(), 0);
      // Whole points: the steps the code leaves to the compiled program included.
      double d = 0.1 + l / 100.0;
      std::vector<double> rd(kSteps);
      fast.RunPoints(&d, 0.1, kSteps, rd.data());
      ASSERT_EQ(std::memcmp(rd.data(), rb.data(), rd.size() * sizeof(double)), 0) << l;
      for (int step = 0; step < kSteps; ++step) {
        reference.Step(&a, 0.1);
        portable.Step(&c, 0.1);
        ASSERT_TRUE(Same(c, a)) << "compiled, lane " << l << " step " << step;
        ASSERT_TRUE(Same(rb[size_t(step)], a)) << "JIT, lane " << l << " step " << step;
        ASSERT_TRUE(Same(record[size_t(step) * kLanes + l], a)) << "lanes, " << l << " step " << step;
      }
    }
  });
}

// The edges of x^2's fast test in machine code, with and without math calls
// (a slow square leaves the code, or calls Pow): powers of two, squares beyond
// the admitted exponents on both sides and just inside, values that are not
// finite, subnormal ones and values whose square is near a midpoint.
TEST(Stepper, SquaresAtTheEdgesOfTheFastTest) {
  const std::vector<double> xs = {
      1.0, 2.0, 0.5, -4.0, 0x1p-450, 0x1.0000000000001p-450, 0x1.8p-451, 0x1.8p-449,
      0x1.fffffffffffffp499, 0x1p500, 0x1.8p499, 0x1.2p500, -0x1.1p500, 0x1.2p-450, 0x1.2p-451, -0x1.6a09e667f3bcdp499, 0x1p-1070, 0.0, -0.0,
      std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
      1.0000000149011612, 0.7071067811865476, 3.0000000000000004, 1e-200, 1e200, 1.4142135623730951};
  for (const char* f : {"x=x^2", "x=sin(0*x)+x^2"}) {
    Parsed p;
    ASSERT_TRUE(p.Add(f));
    OnEveryLaneIsa([&](jit::LaneIsa) {
      Stepper reference, fast;
      reference.Load(p.Source(), StepPath::kReference);
      fast.Load(p.Source(), StepPath::kJit);
      for (double x : xs) {
        double a = x, b = x;
        reference.Step(&a, 0.1);
        fast.Step(&b, 0.1);
        EXPECT_TRUE(Same(b, a)) << f << " of " << Hex(x) << ": " << Hex(b) << " vs " << Hex(a);
      }
    });
  }
}

// sin, cos and tan in machine code test their range inline: NaN from 2^53 on,
// for infinity and NaN, the C library's value below.
TEST(Stepper, TrigonometryAtTheEndsOfItsRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> xs = {0x1p53, -0x1p53, 0x1.fffffffffffffp52, -0x1.fffffffffffffp52,
                                  1e300, inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                                  0.5, -0.0, 1e-310, 3.141592653589793};
  for (const char* f : {"x=sin(x)", "x=cos(x)", "x=tan(x)"}) {
    Parsed p;
    ASSERT_TRUE(p.Add(f));
    Stepper reference, fast;
    reference.Load(p.Source(), StepPath::kReference);
    fast.Load(p.Source(), StepPath::kJit);
    for (double x : xs) {
      double a = x, b = x;
      reference.Step(&a, 0.1);
      fast.Step(&b, 0.1);
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << f << " of " << Hex(x) << ": " << Hex(b)
                                                  << " vs " << Hex(a);
    }
  }
}

TEST(Stepper, SeesChangedConstantsAndRecompilesChangedTrees) {
  Parsed p;
  ASSERT_TRUE(p.Add("x=x*k+1"));
  Stepper s;
  s.Load(p.Source());
  double x = 2;
  SETVALUE(p.list, 'k', 3.0);
  s.Load(p.Source());  // same trees: only the cells are taken again
  s.Step(&x, 0.1);
  EXPECT_EQ(x, 7.0);
  // A new parse into the same buffer: new tree, new number cell.
  std::string f = "x=x-1";
  INITVARCONSTLIST(p.list);
  ASSERT_TRUE(MAKETREE(f.data(), p.list, p.trees[0]));
  s.Load(p.Source());
  s.Step(&x, 0.1);
  EXPECT_EQ(x, 6.0);
  // A tree whose parse failed (root 0) evaluates to NaN on every path.
  NodeCells(p.trees[0])[0].wRight = 0;
  for (StepPath path : {StepPath::kReference, StepPath::kCompiled, StepPath::kJit}) {
    Stepper t;
    t.Load(p.Source(), path);
    double y = 1;
    t.Step(&y, 0.1);
    EXPECT_TRUE(std::isnan(y));
  }
}

// Protection of the mapping that holds address, from /proc/self/maps.
std::string Protection(const void* address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  while (std::getline(maps, line)) {
    std::istringstream in(line);
    std::string range, perms;
    in >> range >> perms;
    const uintptr_t lo = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    const uintptr_t hi = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    if (a >= lo && a < hi) return perms;
  }
  return "";
}

TEST(Jit, CodeIsNeverWritableAndExecutable) {
  if (!jit::Built()) GTEST_SKIP() << "no JIT in this build";
  Parsed p;
  ASSERT_TRUE(p.Add("x=y+1-a*x^2"));
  ASSERT_TRUE(p.Add("y=x*b"));
  const node* trees[2] = {p.Tree(0), p.Tree(1)};
  compiled::Program program;
  ASSERT_TRUE(program.Compile(trees, 2, VarConstCells(p.list)));
  const int bind[2] = {'x' - 'a', 'y' - 'a'};
  auto code = jit::StepCode::Generate(program, bind, false, kLanes);
  ASSERT_TRUE(code);
  EXPECT_EQ(Protection(code->address()).substr(0, 3), "r-x");
  // And no mapping of the process is writable and executable.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream in(line);
    std::string range, perms;
    in >> range >> perms;
    EXPECT_FALSE(perms.find('w') != std::string::npos && perms.find('x') != std::string::npos)
        << line;
  }
}

TEST(Jit, OffWhenTheEnvironmentSaysSo) {
  if (!jit::Built()) GTEST_SKIP() << "no JIT in this build";
  Parsed p;
  ASSERT_TRUE(p.Add("x=x*(1+k*(1-x))"));
  const char* old = std::getenv("TARVOL_NO_JIT");
  const std::string saved = old ? old : "";
  setenv("TARVOL_NO_JIT", "1", 1);
  Stepper off;
  off.Load(p.Source());
  EXPECT_EQ(off.Path(), StepPath::kCompiled);
  setenv("TARVOL_NO_JIT", "0", 1);
  Stepper on;
  on.Load(p.Source());
  EXPECT_EQ(on.Path(), StepPath::kJit);
  if (old) {
    setenv("TARVOL_NO_JIT", saved.c_str(), 1);
  } else {
    unsetenv("TARVOL_NO_JIT");
  }
}

}  // namespace
