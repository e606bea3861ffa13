#include "view/regionsteps.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "support/model_fixture.h"

namespace {

struct Region {
  double conMin, conMax, varMin, varMax;
};

class RegionStepsTest : public ModelTest {
 protected:
  representation& Set(const Region& g) {
    representation& r = Attractor[1].repr[2];
    r.dConMin = g.conMin, r.dConMax = g.conMax, r.dVarMin = g.varMin, r.dVarMax = g.varMax;
    return r;
  }
  static void Expect(const representation& r, const Region& g) {
    EXPECT_DOUBLE_EQ(r.dConMin, g.conMin);
    EXPECT_DOUBLE_EQ(r.dConMax, g.conMax);
    EXPECT_DOUBLE_EQ(r.dVarMin, g.varMin);
    EXPECT_DOUBLE_EQ(r.dVarMax, g.varMax);
  }
};

// The picture moves the way of the arrow, whichever way the region stands: on a
// y-up region (the larger value on the top row) 21 raises the range; on a
// mirrored x, 20 raises it.
TEST_F(RegionStepsTest, TranslateShiftsOneRangeBySettings) {
  dTransFactor = 0.25;
  const Region down{-1, 1, 2, 4}, up{-1, 1, 4, 2}, mirrored{1, -1, 2, 4};
  const struct {
    Region start;
    int direction;
    Region after;
  } cases[] = {
      {down, 20, {-1.25, 0.75, 2, 4}}, {down, 22, {-0.75, 1.25, 2, 4}},
      {down, 21, {-1, 1, 1.75, 3.75}}, {down, 23, {-1, 1, 2.25, 4.25}},
      {down, 24, down},                {down, 0, down},
      {up, 21, {-1, 1, 4.25, 2.25}},   {up, 23, {-1, 1, 3.75, 1.75}},
      {up, 20, {-1.25, 0.75, 4, 2}},   {mirrored, 20, {1.25, -0.75, 2, 4}},
      {mirrored, 22, {0.75, -1.25, 2, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    representation& r = Set(c.start);
    Translate(1, 2, c.direction);
    Expect(r, c.after);
  }
}

TEST_F(RegionStepsTest, ZoomScalesAboutTheCentreOrRefusesACollapse) {
  const struct {
    const char* name;
    Region start;
    int typ;
    double factor;
    bool taken;
    Region after;
  } cases[] = {
      {"in", {-1, 3, 0, 2}, 1, 0.5, true, {0, 2, 0.5, 1.5}},
      {"out", {-1, 3, 0, 2}, 1, 2, true, {-3, 5, -1, 3}},
      {"other typ", {-1, 3, 0, 2}, 0, 0.5, false, {-1, 3, 0, 2}},
      {"edges meet", {1, std::nextafter(1.0, 2.0), 0, 2}, 1, 0.25, false,
       {1, std::nextafter(1.0, 2.0), 0, 2}},
      {"to infinity", {-DBL_MAX / 2, DBL_MAX / 2, 0, 2}, 1, 4, false,
       {-DBL_MAX / 2, DBL_MAX / 2, 0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    representation& r = Set(c.start);
    EXPECT_EQ(Zoom2D(1, 2, c.typ, c.factor), c.taken);
    Expect(r, c.after);
  }
}

TEST_F(RegionStepsTest, ZoomAboutKeepsThePointUnderTheCursorAndPanFollowsTheMouse) {
  const struct {
    const char* name;
    Region start;
    double fx, fy, factor;
    bool taken;
    Region after;
  } zooms[] = {
      // Column 64 of 256 on 0..2 is 0.5: it stays, the rest comes twice as close.
      {"in at a quarter", {0, 2, 0, 1}, 0.25, 0.5, 0.5, true, {0.25, 1.25, 0.25, 0.75}},
      {"out at the top left", {0, 2, 0, 1}, 0, 0, 2, true, {0, 4, 0, 2}},
      {"mirrored range", {2, 0, 1, -1}, 0.5, 0.5, 0.5, true, {1.5, 0.5, 0.5, -0.5}},
      {"edges meet", {1, std::nextafter(1.0, 2.0), 0, 2}, 0.5, 0.5, 0.25, false,
       {1, std::nextafter(1.0, 2.0), 0, 2}},
  };
  for (const auto& c : zooms) {
    SCOPED_TRACE(c.name);
    representation& r = Set(c.start);
    EXPECT_EQ(ZoomAbout(1, 2, c.fx, c.fy, c.factor), c.taken);
    Expect(r, c.after);
  }
  // A drag of a quarter of the window to the right and a tenth down: the region
  // moves left by a quarter of its width and up by a tenth of its height.
  representation& r = Set({0, 2, -1, 1});
  PanRegion(1, 2, 0.25, 0.1);
  Expect(r, {-0.5, 1.5, -1.2, 0.8});
}

// A special point of the periodic orbits' list: the constant range centred on
// it, scaled, mirrored ranges kept mirrored, the vertical range untouched.
TEST_F(RegionStepsTest, CentreConstantRangeOnAPoint) {
  const struct {
    const char* name;
    Region start;
    double c, factor;
    bool taken;
    Region after;
  } cases[] = {
      {"quarter about r2", {2.5, 4, 1, 0}, 3.25, 0.25, true, {3.0625, 3.4375, 1, 0}},
      {"outside the range", {0, 1, 0, 1}, 5, 1, true, {4.5, 5.5, 0, 1}},
      {"mirrored", {4, 2, 0, 1}, 3, 0.5, true, {3.5, 2.5, 0, 1}},
      {"not finite", {0, 1, 0, 1}, NAN, 0.5, false, {0, 1, 0, 1}},
      {"edges meet", {1, std::nextafter(1.0, 2.0), 0, 2}, 1, 0.25, false,
       {1, std::nextafter(1.0, 2.0), 0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    representation& r = Set(c.start);
    EXPECT_EQ(CentreConstantRange(1, 2, c.c, c.factor), c.taken);
    Expect(r, c.after);
  }
}

TEST_F(RegionStepsTest, SlotsOutsideTheTablesAreLeftAlone) {
  EXPECT_FALSE(ZoomAbout(kMaxAttractors, 0, 0.5, 0.5, 0.5));
  EXPECT_FALSE(CentreConstantRange(0, kMaxViews, 0.5, 0.5));
  PanRegion(0, kMaxViews, 0.5, 0.5);
  EXPECT_FALSE(Zoom2D(kMaxAttractors, 0, 1, 0.5));
  EXPECT_FALSE(Zoom2D(0, kMaxViews, 1, 0.5));
  Translate(kMaxAttractors, 0, 20);  // nothing to shift, nothing touched
  Translate(0, kMaxViews, 20);
}

}  // namespace
