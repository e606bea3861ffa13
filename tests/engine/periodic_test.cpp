#include "engine/periodic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/continuation.h"
#include "engine/linalg.h"
#include "support/model_fixture.h"
#include "view/iterate.h"

namespace {

class PeriodicTest : public ModelTest {
 protected:
  // The map of the formulas, constant `moved` (0: none) the one continuation moves.
  CycleMap& Load(const std::vector<const char*>& formulas,
                 const std::vector<std::pair<char, double>>& constants, char moved = 0) {
    const uint16_t w = MakeAttractor(formulas, constants);
    LockAttractor(w);
    EXPECT_TRUE(map_.Load(AttractorSource(Attractor[w]), 0.1, moved ? moved - 'a' : -1));
    UnlockAttractor(w);
    return map_;
  }
  CycleMap map_;
};

TEST(LinalgTest, EigenvaluesOfKnownMatrices) {
  struct Case {
    const char* name;
    std::vector<double> a;
    std::vector<std::complex<double>> expected;  // largest modulus first
  };
  const Case cases[] = {
      {"diagonal", {2, 0, 0, -0.5}, {{2, 0}, {-0.5, 0}}},
      {"rotation by 90 degrees, scaled", {0, -2, 2, 0}, {{0, 2}, {0, -2}}},
      {"companion of (l-1)(l-2)(l-3)", {6, -11, 6, 1, 0, 0, 0, 1, 0}, {{3, 0}, {2, 0}, {1, 0}}},
      {"4x4 with a complex pair", {0.5, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 0.25},
       {{0, 1}, {0, -1}, {0.5, 0}, {0.25, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = int(c.expected.size());
    auto got = linalg::Eigenvalues(c.a.data(), n);
    ASSERT_EQ(got.size(), c.expected.size());
    // A conjugate pair may come either way round.
    auto key = [](const std::complex<double>& z) { return std::make_pair(-std::abs(z), z.imag()); };
    auto want = c.expected;
    std::sort(got.begin(), got.end(), [&](auto& u, auto& v) { return key(u) < key(v); });
    std::sort(want.begin(), want.end(), [&](auto& u, auto& v) { return key(u) < key(v); });
    for (int k = 0; k < n; ++k) EXPECT_LT(std::abs(got[size_t(k)] - want[size_t(k)]), 1e-12);
  }
}

// The logistic map's cycle of period 2 is (1 + r +/- sqrt((r - 3)(r + 1))) / (2r),
// its multiplier 4 + 2r - r^2; it exists beyond r = 3 and is stable up to 1 + sqrt(6).
TEST_F(PeriodicTest, LogisticPeriodTwoExactly) {
  for (double r : {3.2, 3.5, 3.9}) {
    SCOPED_TRACE(r);
    CycleMap& map = Load({"x=r*x*(1-x)"}, {{'r', r}});
    OrbitSearchSettings s;
    s.periodMax = 2;
    const double start = 0.3;
    const auto found = FindPeriodicOrbits(map, &start, s);
    std::vector<PeriodicOrbit> two;
    for (const auto& o : found)
      if (o.period == 2) two.push_back(o);
    ASSERT_EQ(two.size(), 1u);
    const double root = std::sqrt((r - 3) * (r + 1));
    EXPECT_NEAR(two[0].points[0], (1 + r - root) / (2 * r), 1e-14);
    EXPECT_NEAR(two[0].points[1], (1 + r + root) / (2 * r), 1e-14);
    ASSERT_EQ(two[0].multipliers.size(), 1u);
    EXPECT_NEAR(two[0].multipliers[0].real(), 4 + 2 * r - r * r, 1e-12);
    EXPECT_EQ(two[0].stable, r < 1 + std::sqrt(6.0));
    // The fixed points 0 and 1 - 1/r, each once.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_NEAR(found[1].points[0], 1 - 1 / r, 1e-15);
  }
}

// Every point of an unstable orbit is found once, whatever shift of it Newton met:
// the logistic map at r = 4 has (2^p - its shorter ones) / p orbits of period p.
TEST_F(PeriodicTest, CountsOfUnstableOrbits) {
  CycleMap& map = Load({"x=r*x*(1-x)"}, {{'r', 4}});
  OrbitSearchSettings s;
  s.periodMax = 5;
  s.gridSeeds = 400;
  const double start = 0.3;
  const auto found = FindPeriodicOrbits(map, &start, s);
  const int expected[] = {0, 2, 1, 2, 3, 6};
  for (int p = 1; p <= 5; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(std::count_if(found.begin(), found.end(), [&](auto& o) { return o.period == p; }),
              expected[p]);
  }
  for (const auto& o : found) EXPECT_FALSE(o.stable);
}

// The Henon map's fixed points solve a x^2 + (1 - b) x - 1 = 0; the saddle's
// Newton basin is small, the stabilised iteration finds it from the grid.
TEST_F(PeriodicTest, HenonFixedPoints) {
  CycleMap& map = Load({"x=y+1-a*x^2", "y=b*x"}, {{'a', 1.4}, {'b', 0.3}});
  OrbitSearchSettings s;
  s.periodMax = 1;
  const double start[2] = {0.1, 0.1};
  const auto found = FindPeriodicOrbits(map, start, s);
  ASSERT_EQ(found.size(), 2u);
  const double a = 1.4, b = 0.3, root = std::sqrt((1 - b) * (1 - b) + 4 * a);
  EXPECT_NEAR(found[0].points[0], (-(1 - b) - root) / (2 * a), 1e-14);
  EXPECT_NEAR(found[1].points[0], (-(1 - b) + root) / (2 * a), 1e-14);
  EXPECT_NEAR(found[1].points[1], b * found[1].points[0], 1e-14);
  // The Jacobian's determinant is -b at every point.
  const auto& m = found[1].multipliers;
  ASSERT_EQ(m.size(), 2u);
  EXPECT_NEAR((m[0] * m[1]).real(), -b, 1e-12);
}

struct SpecialCase {
  const char* name;
  std::vector<const char*> formulas;
  std::vector<std::pair<char, double>> constants;
  char moved;
  double cmin, cmax;
  int periodMax;
  std::vector<double> start;
  SpecialKind kind;
  int period;
  double c;  // where it is known to lie
};

// Special points of known maps, each from its closed form: the logistic map's
// doublings at 3 and 1 + sqrt(6) and its period-3 fold at 1 + sqrt(8); the Henon
// map's (b = 0.3) doublings at 3(1 - b)^2 / 4 and (1 - b)^2 + (1 + b)^2 / 4; the
// delayed logistic map's Neimark-Sacker point at a = 2.
TEST_F(PeriodicTest, SpecialPointsOfKnownMaps) {
  const SpecialCase cases[] = {
      {"logistic first doubling", {"x=r*x*(1-x)"}, {{'r', 2.5}}, 'r', 2.5, 3.7, 4, {0.3},
       SpecialKind::kPeriodDoubling, 1, 3.0},
      {"logistic second doubling", {"x=r*x*(1-x)"}, {{'r', 2.5}}, 'r', 2.5, 3.7, 4, {0.3},
       SpecialKind::kPeriodDoubling, 2, 1 + std::sqrt(6.0)},
      {"logistic period-3 fold", {"x=r*x*(1-x)"}, {{'r', 3.8}}, 'r', 3.8, 3.9, 3, {0.3},
       SpecialKind::kFold, 3, 1 + std::sqrt(8.0)},
      {"henon first doubling", {"x=y+1-a*x^2", "y=b*x"}, {{'a', 0.1}, {'b', 0.3}}, 'a', 0.1, 1.0,
       4, {0.1, 0.1}, SpecialKind::kPeriodDoubling, 1, 0.3675},
      {"henon second doubling", {"x=y+1-a*x^2", "y=b*x"}, {{'a', 0.1}, {'b', 0.3}}, 'a', 0.1,
       1.0, 4, {0.1, 0.1}, SpecialKind::kPeriodDoubling, 2, 0.9125},
      {"delayed logistic", {"x=a*x*(1-y)", "y=x"}, {{'a', 1.5}}, 'a', 1.5, 2.1, 1, {0.3, 0.3},
       SpecialKind::kNeimarkSacker, 1, 2.0},
  };
  for (const SpecialCase& c : cases) {
    SCOPED_TRACE(c.name);
    CycleMap& map = Load(c.formulas, c.constants, c.moved);
    ContinuationSettings s;
    s.cmin = c.cmin;
    s.cmax = c.cmax;
    s.periodMax = c.periodMax;
    s.seedConstants = 3;
    s.seedPeriodMax = std::min(3, c.periodMax);
    const ContinuationResult r = ContinueOrbits(map, c.start.data(), s);
    int hits = 0;
    for (const SpecialPoint& sp : r.specials) {
      if (sp.kind != c.kind || sp.period != c.period) continue;
      if (std::fabs(sp.at.c - c.c) > 1e-3) continue;
      ++hits;
      EXPECT_NEAR(sp.at.c, c.c, 1e-11);
    }
    EXPECT_GE(hits, 1);
  }
}

// The period-3 branch turns back at its fold: traced from r = 3.9 down to the fold
// and up again, its constant falls, then rises; stable between the fold and the
// doubling, unstable on the other side.
TEST_F(PeriodicTest, ContinuationThroughAFold) {
  CycleMap& map = Load({"x=r*x*(1-x)"}, {{'r', 3.9}}, 'r');
  ContinuationSettings s;
  s.cmin = 3.8;
  s.cmax = 3.9;
  s.periodMax = 3;
  s.seedPeriodMax = 3;
  s.seedConstants = 2;  // 3.8 has no orbit of period 3; 3.9 has both
  const double start = 0.3;
  const ContinuationResult r = ContinueOrbits(map, &start, s);
  const Branch* three = nullptr;
  for (const Branch& b : r.branches)
    if (b.period == 3) three = &b;
  ASSERT_NE(three, nullptr);
  // Exactly one branch of period 3: both orbits lie on it.
  EXPECT_EQ(std::count_if(r.branches.begin(), r.branches.end(), [](auto& b) { return b.period == 3; }),
            1);
  double least = 10;
  size_t turn = 0;
  for (size_t k = 0; k < three->points.size(); ++k)
    if (three->points[k].c < least) least = three->points[k].c, turn = k;
  EXPECT_NEAR(least, 1 + std::sqrt(8.0), 1e-6);
  ASSERT_GT(turn, 0u);
  ASSERT_LT(turn + 1, three->points.size());
  EXPECT_NEAR(three->points.front().c, 3.9, 1e-12);
  EXPECT_NEAR(three->points.back().c, 3.9, 1e-12);
  int stable = 0;
  for (const BranchPoint& p : three->points) stable += p.stable;
  EXPECT_GT(stable, 0);
  EXPECT_LT(stable, int(three->points.size()) / 2 + 1);
}

// The logistic cascade: each doubling starts the next branch; the points of
// period-doubling agree with the published values.
TEST_F(PeriodicTest, LogisticCascade) {
  CycleMap& map = Load({"x=r*x*(1-x)"}, {{'r', 2.5}}, 'r');
  ContinuationSettings s;
  s.cmin = 2.5;
  s.cmax = 3.57;
  s.periodMax = 16;
  s.seedConstants = 1;
  const double start = 0.3;
  const ContinuationResult r = ContinueOrbits(map, &start, s);
  const auto cascades = Cascades(r);
  ASSERT_FALSE(cascades.empty());
  const double published[] = {3, 3.449489743, 3.544090359, 3.564407266, 3.568759420};
  const auto& d = cascades[0].doublings;
  ASSERT_EQ(d.size(), 5u);
  for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(d[k], published[k], 1e-9);
}

}  // namespace
