#include "engine/search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "support/model_fixture.h"
#include "view/iterate.h"
#include "engine/lyapmap.h"
#include "engine/pool.h"

namespace {

TEST(SearchCodes, FormulasOfACode) {
  const struct {
    std::string code;
    std::vector<std::string> formulas;
  } cases[] = {
      // 1, x, y, x^2, x*y, y^2 per formula; M is 0, W 1.0, C -1.0, A -1.2, Y 1.2.
      {"EMMMMMMMMMMMM", {"x=0", "y=0"}},
      {"EWAMMMCMWMMMM", {"x=1.0-1.2*x-y^2", "y=x"}},
      {"ENMMLMYMMMMMS", {"x=0.1-0.1*x^2+1.2*y^2", "y=0.6*y^2"}},
      // Cubic: then x^3, x^2*y, x*y^2, y^3.
      {"FMMMMMMWMMMMMMMMMMMMW", {"x=x^3", "y=y^3"}},
      // Three coordinates: 1, x, y, z, x^2, x*y, x*z, y^2, y*z, z^2; a flow.
      {"OMMMMMMMMMYMMMMMMMMWMMMMMMMCMMM", {"x'=1.2*z^2", "y'=y*z", "z'=-x*z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(CodeFormulas(c.code), c.formulas);
  }
  for (const char* bad : {"", "E", "EMMMMMMMMMMM", "EMMMMMMMMMMMMM", "EZMMMMMMMMMMM",
                          "QMMMMMMMMMMMM", "EmMMMMMMMMMMM"})
    EXPECT_TRUE(CodeFormulas(bad).empty()) << bad;
}

TEST(SearchCodes, CandidateDependsOnSeedAndIndexAlone) {
  for (const SearchKindInfo& kind : SearchKinds()) {
    SCOPED_TRACE(kind.name);
    std::set<std::string> seen;
    for (uint64_t k = 0; k < 200; ++k) {
      const std::string code = CandidateCode(kind, 42, k);
      EXPECT_EQ(code, CandidateCode(kind, 42, k));
      EXPECT_EQ(int(code.size()), 1 + CoefficientCount(kind));
      EXPECT_EQ(int(CodeFormulas(code).size()), kind.dimension);
      seen.insert(code);
    }
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_NE(CandidateCode(kind, 42, 0), CandidateCode(kind, 43, 0));
    // Every letter comes up: the values are the whole list.
    std::set<char> letters;
    for (const std::string& code : seen) letters.insert(code.begin() + 1, code.end());
    EXPECT_EQ(letters.size(), size_t(kCoefficientValues));
  }
}

TEST(SearchJudge, VerdictsOfKnownSystems) {
  const SearchKindInfo& map2 = *FindSearchKind("quadratic2d");
  const struct {
    const char* what;
    std::vector<std::string> formulas;
    Verdict verdict;
  } cases[] = {
      {"henon", {"x=1-1.4*x^2+y", "y=0.3*x"}, Verdict::kHit},
      {"escapes", {"x=1+1.2*x^2", "y=y"}, Verdict::kDiverges},
      {"fixed point", {"x=0.5*x+0.1", "y=0.5*y"}, Verdict::kSettles},
      // The full logistic map laid on a straight line: chaotic, but no area.
      {"a line", {"x=1-2*x^2", "y=0.5-x^2"}, Verdict::kTooSmall},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SearchOutcome o = JudgeCandidate(map2, c.formulas, SearchSettings{});
    EXPECT_EQ(int(o.verdict), int(c.verdict));
    if (c.verdict != Verdict::kHit) continue;
    ASSERT_EQ(o.spectrum.exponents.size(), 2u);
    EXPECT_NEAR(o.spectrum.exponents[0], 0.4192, 0.01);
    // The start lies on the attractor (x within -1.28..1.28).
    EXPECT_LT(std::fabs(o.start[0]), 1.3);
    EXPECT_NE(o.start[0], kSearchStart);
  }
}

// A flow is a hit only when it is chaotic as a differential equation: RK4 at the
// step and at half of it agree. Rossler is; a limit cycle is not, whatever noise
// its screening had.
TEST(SearchJudge, FlowsAreJudgedAsDifferentialEquations) {
  const SearchKindInfo& flow = *FindSearchKind("flow3d");
  SearchSettings settings;
  settings.integrator = Integrator::kRk4;
  settings.spectrumSteps = 40000;
  const struct {
    const char* what;
    std::vector<std::string> formulas;
    Verdict verdict;
  } cases[] = {
      {"rossler", {"x'=-y-z", "y'=x+0.2*y", "z'=0.2+z*(x-5.7)"}, Verdict::kHit},
      {"van der pol", {"x'=y", "y'=(1-x*x)*y-x", "z'=-z"}, Verdict::kSettles},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SearchOutcome o = JudgeCandidate(flow, c.formulas, settings);
    EXPECT_EQ(int(o.verdict), int(c.verdict));
    if (c.verdict == Verdict::kHit) {
      EXPECT_NEAR(o.spectrum.exponents[0], 0.07, 0.02);
    }
  }
}

// The screen steps the orbit in machine code before its tangent is needed; on the
// compiled program, and as the tangent orbit alone, it must come to the same
// verdict and start point for every candidate (of every kind, each way out).
TEST(SearchJudge, ScreenGivesTheSameVerdictsOnEveryPath) {
  const struct {
    const char* kind;
    Integrator integrator;
    uint64_t candidates;
  } cases[] = {
      {"quadratic2d", Integrator::kEuler, 400},
      {"cubic2d", Integrator::kEuler, 200},
      {"quadratic3d", Integrator::kEuler, 200},
      {"flow3d", Integrator::kEuler, 100},
      {"flow3d", Integrator::kRk4, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + IntegratorName(c.integrator));
    const SearchKindInfo& kind = *FindSearchKind(c.kind);
    SearchSettings settings;
    settings.integrator = c.integrator;
    settings.dt = kind.flow ? 0.05 : 0.1;
    std::set<int> verdicts;
    for (uint64_t k = 0; k < c.candidates; ++k) {
      const std::vector<std::string> formulas = CodeFormulas(CandidateCode(kind, 7, k));
      const SearchOutcome ref = ScreenCandidate(kind, formulas, settings, StepPath::kReference);
      verdicts.insert(int(ref.verdict));
      for (StepPath path : {StepPath::kCompiled, StepPath::kJit}) {
        const SearchOutcome o = ScreenCandidate(kind, formulas, settings, path);
        ASSERT_EQ(int(o.verdict), int(ref.verdict)) << "candidate " << k << ", path " << int(path);
        if (ref.verdict == Verdict::kDiverges) continue;
        for (int i = 0; i < kind.dimension; ++i)
          ASSERT_EQ(std::memcmp(&o.start[i], &ref.start[i], sizeof(double)), 0) << k;
      }
    }
    // The range reaches past the orbits that leave at once.
    EXPECT_GE(verdicts.size(), 2u);
  }
}

class LyapunovMapTest : public ModelTest {};

// A map made in bands of columns, on any number of threads, is the map made whole.
TEST_F(LyapunovMapTest, BandsAndThreadsMakeTheSameMap) {
  const int w = BuildAttractor({"x=r*x*(c-x)"}, {{'r', 3.5}, {'c', 1}});
  attraktor& a = Attractor[w];
  LockAttractor(uint16_t(w));
  LyapunovMapJob m;
  m.source = AttractorSource(a);
  m.start[0] = 0.3;
  m.cell1 = 'r' - 'a';
  m.cell2 = 'c' - 'a';
  m.min1 = 2.5;
  m.max1 = 4.0;
  m.min2 = 0.9;
  m.max2 = 1.1;
  m.width = 40;
  m.height = 7;
  m.transient = 50;
  m.steps = 300;
  std::vector<double> whole, left, right, single;
  ASSERT_TRUE(LyapunovMapColumns(m, 0, 40, whole, 4));
  ASSERT_TRUE(LyapunovMapColumns(m, 0, 13, left, 3));
  ASSERT_TRUE(LyapunovMapColumns(m, 13, 40, right, 2));
  ASSERT_TRUE(LyapunovMapColumns(m, 0, 40, single, 1));
  UnlockAttractor(uint16_t(w));
  std::vector<double> joined = left;
  joined.insert(joined.end(), right.begin(), right.end());
  ASSERT_EQ(whole.size(), 40u * 7u);
  auto same = [](const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (!(x[i] == y[i] || (std::isnan(x[i]) && std::isnan(y[i])))) return false;
    return true;
  };
  EXPECT_TRUE(same(whole, joined));
  EXPECT_TRUE(same(whole, single));
  // The values are the sweep's: column c at r as the bifurcation column sets it, the
  // top row at c = 1.1 (r c above 4 there on the right: the orbit escapes).
  representation r{};
  r.dConMin = 2.5;
  r.dConMax = 4.0;
  EXPECT_EQ(MapColumnValue(m, 20), BifuParameter(r, 40, 20));
  EXPECT_DOUBLE_EQ(MapRowValue(m, 0), 1.1);
  EXPECT_TRUE(std::isnan(whole[39 * 7 + 0]));
  EXPECT_LT(whole[2 * 7 + 3], 0);  // r = 2.65, c = 1: a fixed point
}

// With no thread to be had, the map is made on the calling thread, the same.
TEST_F(LyapunovMapTest, WithoutThreadsTheCallerMakesIt) {
  const int w = BuildAttractor({"x=r*x*(1-x)"}, {{'r', 3.5}});
  LockAttractor(uint16_t(w));
  LyapunovMapJob m;
  m.source = AttractorSource(Attractor[w]);
  m.start[0] = 0.3;
  m.cell1 = 'r' - 'a';
  m.min1 = 2.5;
  m.max1 = 4.0;
  m.width = 24;
  m.height = 2;
  std::vector<double> refused, given;
  // Threads from 1 on are refused (thread 0 may be running already).
  SetPoolThreadStartHook([](unsigned index) {
    if (index >= 1)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  int polls = 0;
  ASSERT_TRUE(LyapunovMapColumns(m, 0, 24, refused, 8, [&](int) { return ++polls, false; }));
  SetPoolThreadStartHook({});
  ASSERT_TRUE(LyapunovMapColumns(m, 0, 24, given, 1));
  UnlockAttractor(uint16_t(w));
  EXPECT_GE(polls, 1);
  ASSERT_EQ(refused.size(), given.size());
  for (size_t i = 0; i < given.size(); ++i) EXPECT_EQ(refused[i], given[i]) << i;
}

TEST(LyapunovMapColours, DivergingScale) {
  const LyapunovScale s{2.0, 0.5};
  EXPECT_EQ(MapColour(0.0, s), 0xFFFFFFu);
  EXPECT_EQ(MapColour(-2.0, s), 0x0000FFu);
  EXPECT_EQ(MapColour(-INFINITY, s), 0x0000FFu);
  EXPECT_EQ(MapColour(-1.0, s), 0x8080FFu);
  EXPECT_EQ(MapColour(0.25, s), 0xFFFF00u);
  EXPECT_EQ(MapColour(0.5, s), 0xFF0000u);
  EXPECT_EQ(MapColour(9.0, s), 0xFF0000u);
  EXPECT_EQ(MapColour(NAN, s), 0x000000u);
  // The 98th percentile of each sign's magnitudes.
  std::vector<double> v;
  for (int i = 1; i <= 100; ++i) v.push_back(-0.01 * i);
  v.push_back(NAN);
  v.push_back(-INFINITY);
  v.push_back(0.3);
  const LyapunovScale got = MapScale(v);
  EXPECT_NEAR(got.negative, 0.98, 0.011);
  EXPECT_DOUBLE_EQ(got.positive, 0.3);
}

}  // namespace
