// Colour by: the per-cell means of a quantity beside the counts, and their hues.
#include "engine/colorby.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/colormap.h"
#include "engine/density.h"
#include "engine/splat.h"
#include "support/model_fixture.h"
#include "view/3d.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Counted {
  DensityJob job;
  std::vector<uint64_t> counts;
  std::vector<int64_t> values;
  // The mean quantity of cell c (layer 0).
  double Mean(size_t c) const {
    return job.valueScale.Value(double(values[c]) / double(counts[c]));
  }
};

class ColorByTest : public ModelTest {
 protected:
  static DensitySettings Settings(ColorByChoice by, uint64_t steps, uint32_t orbits = 1) {
    DensitySettings s;
    s.width = s.height = 40;
    s.orbits = orbits;
    s.transient = 0;
    s.steps = steps;
    s.colorBy = by;
    return s;
  }
  // With scale, the sums' fixed point is that rather than the probe's.
  static Counted Count(const ViewState& v, const DensitySettings& s,
                       const ValueScale* scale = nullptr, bool shared = false) {
    Counted r;
    std::string why;
    if (!MakeDensityJob(v, s, r.job, why)) throw std::runtime_error("no density job: " + why);
    if (scale) r.job.valueScale = *scale;
    if (shared) r.job.sharedCells = true;
    DensityEngine engine;
    engine.Start(r.job);
    EXPECT_TRUE(engine.Wait());
    engine.Snapshot(r.counts, r.values);
    return r;
  }
  // The picture of a run through the grey map, one byte a pixel (its blue).
  static std::vector<int> Grey(const Counted& r, double* lo = nullptr, double* hi = nullptr) {
    ToneSettings tone;
    tone.map = FindColorMap("grey");
    std::vector<uint32_t> px(size_t(r.job.width) * r.job.height);
    ToneMapColored(r.counts.data(), r.values.data(), r.job.colorBy, r.job.valueScale,
                   r.job.width, r.job.height, r.job.supersample, tone, px.data(), r.job.width,
                   lo, hi);
    std::vector<int> grey;
    for (uint32_t p : px) grey.push_back(int(p & 0xff));
    return grey;
  }
};

// (x, y) -> (y, -x - y) visits (1, 0), (0, -1), (-1, 1) in turn: cells (col, row)
// (30, 20), (20, 10), (10, 30) of 40 x 40 on [-2.05, 1.95], each reached by a
// known step: of length sqrt 2, sqrt 5, sqrt 5, and on the picture (rows down)
// towards 135, -116.57 and 26.57 degrees.
constexpr size_t kFirst = 10 * 40 + 20, kSecond = 30 * 40 + 10, kThird = 20 * 40 + 30;

TEST_F(ColorByTest, PeriodThreeCycleMeansItsKnownSteps) {
  ViewState& v = Open2D({"x=y", "y=-x-y"}, -2.05, 1.95, 1, 0);
  const struct {
    ColorByChoice by;
    double first, second, third;
  } cases[] = {
      {{ColorBy::kSpeed, 0}, std::sqrt(2.0), std::sqrt(5.0), std::sqrt(5.0)},
      {{ColorBy::kCoord, 'x'}, 0, -1, 1},
      {{ColorBy::kCoord, 'y'}, -1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ColorByName(c.by));
    const Counted r = Count(v, Settings(c.by, 3000));
    ASSERT_EQ(r.values.size(), r.counts.size());
    EXPECT_EQ(r.counts[kFirst], 1000u);
    EXPECT_NEAR(r.Mean(kFirst), c.first, 1e-5);
    EXPECT_NEAR(r.Mean(kSecond), c.second, 1e-5);
    EXPECT_NEAR(r.Mean(kThird), c.third, 1e-5);
  }
  // Direction: the angle of each step's circular mean, over the whole map.
  const Counted r = Count(v, Settings({ColorBy::kDirection, 0}, 3000));
  ASSERT_EQ(r.values.size(), 2 * r.counts.size());
  const size_t n = r.counts.size();
  const double angles[] = {135.0, std::atan2(-2.0, -1.0) * 180 / kPi,
                           std::atan2(1.0, 2.0) * 180 / kPi};
  const size_t cells[] = {kFirst, kSecond, kThird};
  const std::vector<int> grey = Grey(r);
  for (int k = 0; k < 3; ++k) {
    const size_t c = cells[k];
    EXPECT_NEAR(std::atan2(double(r.values[n + c]), double(r.values[c])) * 180 / kPi, angles[k],
                1e-4);
    EXPECT_EQ(grey[c], int(std::lround(255 * (angles[k] + 180) / 360))) << k;
  }
}

// Hues run from the 1st to the 99th percentile of the pixels' means: the slow
// side of the cycle is the map's one end, the fast ones its other; nothing hit
// is the background (black unless set).
TEST_F(ColorByTest, SpeedsSpanTheMap) {
  ViewState& v = Open2D({"x=y", "y=-x-y"}, -2.05, 1.95, 1, 0);
  const Counted r = Count(v, Settings({ColorBy::kSpeed, 0}, 3000));
  double lo = 0, hi = 0;
  const std::vector<int> grey = Grey(r, &lo, &hi);
  EXPECT_NEAR(lo, std::sqrt(2.0), 1e-5);
  EXPECT_NEAR(hi, std::sqrt(5.0), 1e-5);
  EXPECT_EQ(grey[kFirst], 0);
  EXPECT_EQ(grey[kSecond], 255);
  EXPECT_EQ(grey[kThird], 255);
  EXPECT_EQ(grey[0], 0);
}

// x -> x + 1 walks one cell a step: the mean age of each column is its step's
// index, so the hue rises along the orbit.
TEST_F(ColorByTest, AgeRisesAlongTheOrbit) {
  ViewState& v = Open2D({"x=x+1", "y=y"}, 0, 40, -0.5, 20.5);
  const Counted r = Count(v, Settings({ColorBy::kAge, 0}, 40));
  const std::vector<int> grey = Grey(r);
  const size_t row = 20 * 40;
  for (size_t col = 0; col < 40; ++col) {
    ASSERT_EQ(r.counts[row + col], 1u) << col;
    EXPECT_NEAR(r.Mean(row + col), double(col), 1e-5);
    if (col > 0) {
      EXPECT_GE(grey[row + col], grey[row + col - 1]) << col;
    }
  }
  EXPECT_LT(grey[row + 1], 10);
  EXPECT_GT(grey[row + 38], 245);
}

// A line adds its quantity as it adds its count: every cell of a cycle whose
// steps are all as long holds that length's fixed point times its units.
TEST_F(ColorByTest, LinesWeighTheQuantityAsTheirLength) {
  ViewState& v = Open2D({"x=-x", "y=-y"}, -2, 2, 1, 0.5);
  DensitySettings s = Settings({ColorBy::kSpeed, 0}, 1000);
  s.splat = DensitySplat::kLine;
  // The probe sees one speed only; this scale puts it well off the centre.
  const ValueScale scale = RangeScale(0, 10);
  const Counted r = Count(v, s, &scale);
  ASSERT_TRUE(r.job.lines);
  const int64_t q = scale.Fix(2 * std::sqrt(1.25));
  ASSERT_NE(q, 0);
  size_t lit = 0;
  for (size_t c = 0; c < r.counts.size(); ++c) {
    EXPECT_EQ(r.values[c], int64_t(r.counts[c]) * q) << c;
    lit += r.counts[c] > 0;
  }
  EXPECT_GT(lit, 20u);  // a segment across the picture, not a point
}

// The sums are whole numbers: 1, 2, 4 or 13 workers, on their own cells or on
// shared ones, in lanes or one orbit at a time, points or lines, 2D or 3D, give
// the same counts and sums to the bit.
TEST_F(ColorByTest, SumsAreTheSameOnAnyNumberOfThreads) {
  const struct {
    const char* name;
    std::vector<const char*> formulas;
    uint16_t type;
    double lo, hi;
  } systems[] = {
      {"Henon", {"x=1-1.4*x^2+y", "y=0.3*x"}, kView2D, -1.5, 1.5},
      {"flow", {"x'=y", "y'=-x-0.1*y"}, kView2D, -2, 2},
      {"3D", {"x=y", "y=z", "z=0.5-0.9*x*x+0.2*y-0.3*z"}, kView3D, 0, 0},
  };
  const ColorByChoice choices[] = {
      {ColorBy::kSpeed, 0}, {ColorBy::kDirection, 0}, {ColorBy::kAge, 0}, {ColorBy::kCoord, 'y'}};
  for (const auto& sys : systems)
    for (DensitySplat splat : {DensitySplat::kPoint, DensitySplat::kLine})
      for (const ColorByChoice& by : choices) {
        SCOPED_TRACE(std::string(sys.name) + ", " + ColorByName(by) +
                     (splat == DensitySplat::kLine ? ", lines" : ", points"));
        ResetModel();
        ViewState& v = OpenOver(sys.type, sys.formulas, sys.lo, sys.hi, 0.1, 0.2, 40, 30);
        if (sys.type == kView3D) ROTATION(Attractor[v.wAttr].repr[v.wWin].lpThree, 'x', 0.4);
        DensitySettings s = Settings(by, 20011, 13);
        s.width = 40;
        s.height = 30;
        s.transient = 100;
        s.splat = splat;
        s.threads = 1;
        const Counted one = Count(v, s);
        ASSERT_EQ(one.values.size(), one.counts.size() * size_t(ValueLayers(by.by)));
        bool any = false;
        for (int64_t x : one.values) any |= x != 0;
        EXPECT_TRUE(any);
        for (unsigned threads : {2u, 4u, 13u})
          for (bool shared : {false, true}) {
            s.threads = threads;
            const Counted many = Count(v, s, nullptr, shared);
            EXPECT_EQ(many.counts, one.counts) << threads << (shared ? " on shared cells" : "");
            EXPECT_EQ(many.values, one.values) << threads << (shared ? " on shared cells" : "");
          }
        // The counts are those of the plain run.
        s.colorBy = {};
        EXPECT_EQ(Count(v, s).counts, one.counts);
      }
}

// What cannot be coloured is refused with its reason; a plain run keeps no layer.
TEST_F(ColorByTest, RefusesWhatItCannotColour) {
  const struct {
    std::vector<const char*> formulas;
    uint16_t type;
    ColorByChoice by;
    uint32_t parts;
    const char* why;  // null: made
  } cases[] = {
      {{"x=y", "y=-x-y"}, kView2D, {ColorBy::kCoord, 'q'}, 1, "no variable 'q' in this system (x, y)"},
      {{"x=y", "y=-x-y"}, kView2D, {ColorBy::kCoord, 'a'}, 1, "no variable 'a'"},
      {{"x=y", "y=-x-y"}, kView2D, {ColorBy::kSpeed, 0}, 2, "a part of a run"},
      {{"x=a*x*(1-x)"}, kViewBifurcation, {ColorBy::kAge, 0}, 1, "bifurcation"},
      {{"x=a*x*(1-x)"}, kViewBifurcation, {}, 1, nullptr},
      {{"x=y", "y=-x-y"}, kView2D, {ColorBy::kCoord, 'y'}, 1, nullptr},
  };
  for (const auto& c : cases) {
    ResetModel();
    MakeAttractor(c.formulas, {{'a', 3.5}});
    ViewState& v = OpenView(c.type, 20, 20);
    DensitySettings s;
    s.width = s.height = 20;
    s.colorBy = c.by;
    s.parts = c.parts;
    DensityJob job;
    std::string why;
    const bool made = MakeDensityJob(v, s, job, why);
    SCOPED_TRACE(ColorByName(c.by));
    ASSERT_EQ(made, c.why == nullptr) << why;
    if (!made) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    std::string fits;
    const bool letter = c.by.by == ColorBy::kCoord;
    EXPECT_EQ(ColorByFits(v, c.by, fits), !letter || (c.by.letter != 'q' && c.by.letter != 'a'));
  }
  ResetModel();
  ViewState& v = Open2D({"x=y", "y=-x-y"}, -2, 2, 1, 0);
  std::vector<uint64_t> counts;
  std::vector<int64_t> values{1, 2};
  DensitySettings s = Settings({}, 300);
  DensityJob job;
  std::string why;
  ASSERT_TRUE(MakeDensityJob(v, s, job, why));
  DensityEngine engine;
  engine.Start(job);
  engine.Wait();
  engine.Snapshot(counts, values);
  EXPECT_TRUE(values.empty());
}

TEST(ColorByNameTest, ReadsItsNamesAndLetters) {
  const struct {
    const char* name;
    bool ok;
    ColorByChoice by;
  } cases[] = {
      {"density", true, {}},
      {"speed", true, {ColorBy::kSpeed, 0}},
      {"direction", true, {ColorBy::kDirection, 0}},
      {"age", true, {ColorBy::kAge, 0}},
      {"z", true, {ColorBy::kCoord, 'z'}},
      {"Z", false, {}},
      {"xy", false, {}},
      {"", false, {}},
      {"velocity", false, {}},
  };
  for (const auto& c : cases) {
    ColorByChoice by;
    EXPECT_EQ(ParseColorBy(c.name, by), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(by, c.by) << c.name;
      EXPECT_EQ(ColorByName(by), c.name);
    }
  }
}

// The fixed point keeps a value to a part in 2^22 of its range and holds what is
// far outside at the bound; what is not finite adds nothing.
TEST(ValueScaleTest, FixedPointKeepsTheRange) {
  const ValueScale s = RangeScale(10, 30);
  EXPECT_EQ(s.Fix(20), 0);
  EXPECT_EQ(s.Fix(30), int64_t(kValueUnits));
  EXPECT_NEAR(s.Value(double(s.Fix(12.345))), 12.345, 1e-5);
  EXPECT_EQ(s.Fix(1e300), kValueBound);
  EXPECT_EQ(s.Fix(-1e300), -kValueBound);
  EXPECT_EQ(s.Fix(NAN), 0);
  EXPECT_EQ(RangeScale(5, 5).Fix(5), 0);  // a constant quantity
  EXPECT_NEAR(AgeScale(1000).Value(double(AgeScale(1000).Fix(999))), 999, 1e-3);
}

}  // namespace
