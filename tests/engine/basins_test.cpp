#include "engine/basins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/lyapunov.h"
#include "support/model_fixture.h"
#include "view/iterate.h"

namespace {

class BasinsTest : public ModelTest {
 protected:
  BasinJob Job(const std::vector<const char*>& formulas,
               const std::vector<std::pair<char, double>>& constants) {
    const uint16_t w = MakeAttractor(formulas, constants);
    LockAttractor(w);
    steps_.push_back(std::make_unique<OwnedStep>(AttractorSource(Attractor[w])));
    UnlockAttractor(w);
    BasinJob j;
    j.source = steps_.back()->Source();
    return j;
  }
  std::vector<std::unique_ptr<OwnedStep>> steps_;  // the jobs' own copies
};

// x -> 1.5 x - 0.5 x^3 takes (0, 1.5] into (0, 1] and on to 1, [-1.5, 0) to -1;
// y follows x at half speed. Two fixed points attract: (1, 0.5) and (-1, -0.5).
// Over x in [-1, 1.5] their basins are 40% and 60% of the columns exactly.
TEST_F(BasinsTest, BistableMapsFractions) {
  BasinJob j = Job({"x=1.5*x-0.5*x^3", "y=0.5*y+0.25*x"}, {});
  j.xmin = -1;
  j.xmax = 1.5;
  j.ymin = -1;
  j.ymax = 1;
  j.width = 200;
  j.height = 50;
  const BasinSurvey s = SurveyAttractors(j, 2);
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.attractors.size(), 2u);
  // Numbered by their least cell: the lower one first.
  EXPECT_NEAR(s.attractors[0].x, -1, 1e-9);
  EXPECT_NEAR(s.attractors[0].y, -0.5, 1e-9);
  EXPECT_NEAR(s.attractors[1].x, 1, 1e-9);
  EXPECT_NEAR(s.attractors[1].y, 0.5, 1e-9);
  std::vector<uint16_t> id, steps;
  ASSERT_TRUE(BasinRows(j, s, 0, j.height, id, steps, 3));
  size_t count[2] = {};
  for (uint16_t k : id) {
    ASSERT_LT(k, 2);
    ++count[k];
  }
  EXPECT_NEAR(double(count[0]) / double(id.size()), 0.4, 0.005);
  EXPECT_NEAR(double(count[1]) / double(id.size()), 0.6, 0.005);
  // A start point on an attractor's cells arrives at once, one far off later.
  EXPECT_LE(steps[size_t(25) * j.width + 160], steps[size_t(25) * j.width + 199]);
}

// Henon's basin: the attractor and the points that escape. The rows of a band are
// those of the whole picture, whatever the threads.
TEST_F(BasinsTest, BandsMatchTheWholePicture) {
  BasinJob j = Job({"x=y+1-a*x^2", "y=b*x"}, {{'a', 1.4}, {'b', 0.3}});
  j.xmin = -2;
  j.xmax = 2;
  j.ymin = -2;
  j.ymax = 2;
  j.width = 64;
  j.height = 48;
  const BasinSurvey s = SurveyAttractors(j, 4);
  ASSERT_EQ(s.attractors.size(), 1u);
  std::vector<uint16_t> id, steps, id1, steps1, id2, steps2;
  ASSERT_TRUE(BasinRows(j, s, 0, j.height, id, steps, 4));
  ASSERT_TRUE(BasinRows(j, s, 0, 20, id1, steps1, 1));
  ASSERT_TRUE(BasinRows(j, s, 20, j.height, id2, steps2, 2));
  id1.insert(id1.end(), id2.begin(), id2.end());
  steps1.insert(steps1.end(), steps2.begin(), steps2.end());
  EXPECT_EQ(id, id1);
  EXPECT_EQ(steps, steps1);
  size_t diverged = 0, attracted = 0;
  for (uint16_t k : id) (k == kBasinDiverged ? diverged : attracted) += k != kBasinUndecided;
  EXPECT_GT(diverged, 0u);
  EXPECT_GT(attracted, 0u);
  // The same survey again: the same numbering and cells.
  const BasinSurvey again = SurveyAttractors(j, 1);
  EXPECT_EQ(again.cells, s.cells);
}

TEST_F(BasinsTest, RefusesWhatIsNoMapOfTwoCoordinates) {
  BasinJob j = Job({"x=r*x*(1-x)"}, {{'r', 3}});
  EXPECT_FALSE(SurveyAttractors(j).ok);
  BasinJob f = Job({"x'=-y", "y'=x"}, {});
  EXPECT_FALSE(SurveyAttractors(f).ok);
}

TEST(BasinColourTest, HuesAndShades) {
  EXPECT_EQ(BasinColour(kBasinDiverged, 3), 0u);
  EXPECT_NE(BasinColour(0, 0), BasinColour(1, 0));
  const auto brightness = [](uint32_t c) { return (c >> 16 & 255) + (c >> 8 & 255) + (c & 255); };
  EXPECT_GT(brightness(BasinColour(0, 1)), brightness(BasinColour(0, 100)));
  const uint32_t grey = BasinColour(kBasinUndecided, 0);
  EXPECT_EQ(grey >> 16 & 255, grey & 255);
}

}  // namespace
