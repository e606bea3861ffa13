#include "engine/splat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// A segment's splat sums to its length on the cells (in kLineUnit a cell),
// whatever its direction; what lies outside the cells adds nothing.
TEST(SplatTest, SegmentSumsToItsLengthOnTheCells) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    double x0, y0, x1, y1;
    double length;  // inside the 20 x 10 cells
  } cases[] = {
      {"across", 2.5, 5.5, 17.5, 5.5, 15},
      {"down", 3.2, 0.5, 3.2, 9.5, 9},
      {"diagonal", 1, 1, 9, 7, 10},
      {"backwards", 18, 9, 2, 1, std::hypot(16.0, 8.0)},
      {"within one cell", 4.1, 4.1, 4.4, 4.5, 0.5},
      {"a point", 4, 4, 4, 4, 0},
      {"half outside", -10, 5, 10, 5, 10},
      {"through", -100, -50, 300, 150, std::hypot(20.0, 10.0)},
      {"outside", -5, -5, -1, 30, 0},
      {"along the edge", 0, 0, 20, 0, 20},
      {"not finite", 1, 1, inf, 2, 0},
      {"not a number", std::nan(""), 1, 3, 2, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> cells(20 * 10, 0);
    const uint64_t added = SplatSegment(cells.data(), 20, 10, c.x0, c.y0, c.x1, c.y1);
    const uint64_t sum = std::accumulate(cells.begin(), cells.end(), uint64_t(0));
    EXPECT_EQ(added, sum) << c.name;
    // A unit or two of rounding for each sample (one a cell).
    EXPECT_NEAR(double(sum) / kLineUnit, c.length, 2.0 * (std::ceil(c.length) + 1) / kLineUnit)
        << c.name;
  }
}

// The weight is anti-aliased: a horizontal segment on a row's centre lies in
// that row only, one between two rows shares itself evenly between them, and
// no cell takes more than a segment's bound.
TEST(SplatTest, WeightSpreadsOverTheNearestCells) {
  std::vector<uint32_t> centred(10 * 10, 0), between(10 * 10, 0);
  SplatSegment(centred.data(), 10, 10, 2.5, 4.5, 7.5, 4.5);
  SplatSegment(between.data(), 10, 10, 2.5, 5.0, 7.5, 5.0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const uint32_t c = centred[size_t(y * 10 + x)], b = between[size_t(y * 10 + x)];
      EXPECT_EQ(c > 0, y == 4 && x >= 2 && x <= 7) << x << "," << y;
      EXPECT_EQ(b > 0, (y == 4 || y == 5) && x >= 2 && x <= 7) << x << "," << y;
      EXPECT_LE(c, kLineCellBound);
    }
  for (int x = 3; x <= 6; ++x) {
    EXPECT_NEAR(centred[size_t(40 + x)], kLineUnit, 2) << x;
    EXPECT_NEAR(between[size_t(40 + x)], kLineUnit / 2, 2) << x;
    EXPECT_NEAR(between[size_t(50 + x)], kLineUnit / 2, 2) << x;
  }
  // A long segment back and forth over one cell stays within the bound.
  std::vector<uint32_t> cells(4, 0);
  SplatSegment(cells.data(), 2, 2, 0, 0, 2, 2);
  for (uint32_t c : cells) EXPECT_LE(c, kLineCellBound);
}

// Weighted by time a segment brings one step's worth, kLineUnit, however long
// it is, less only the share of it that lies outside; a step that stayed put
// gives its cell the whole unit (by length it has nothing to lay).
TEST(SplatTest, TimeWeightIsOneStepWhateverTheLength) {
  const struct {
    const char* name;
    double x0, y0, x1, y1;
    uint64_t units;  // in the 20 x 10 cells
    double slack;
  } cases[] = {
      {"within one cell", 4.1, 4.1, 4.4, 4.5, kLineUnit, 0},
      {"across", 2.5, 5.5, 17.5, 5.5, kLineUnit, 0},
      {"steep", 3.2, 0.5, 4.1, 9.5, kLineUnit, 0},
      {"half outside", -10, 5, 10, 5, kLineUnit / 2, 1},
      {"stayed put", 7.5, 3.25, 7.5, 3.25, kLineUnit, 0},
      {"outside", -5, -5, -1, 30, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> cells(20 * 10, 0);
    const uint64_t added =
        SplatSegment(cells.data(), 20, 10, c.x0, c.y0, c.x1, c.y1, SplatWeight::kTime);
    EXPECT_EQ(added, std::accumulate(cells.begin(), cells.end(), uint64_t(0))) << c.name;
    EXPECT_NEAR(double(added), double(c.units), c.slack) << c.name;
    for (uint32_t cell : cells) EXPECT_LE(cell, kLineUnit) << c.name;
  }
  std::vector<uint32_t> cells(20 * 10, 0);
  EXPECT_EQ(SplatSegment(cells.data(), 20, 10, 7.5, 3.25, 7.5, 3.25), 0u);
  EXPECT_EQ(SplatSegment(cells.data(), 20, 10, 7.5, 3.25, 7.5, 3.25, SplatWeight::kTime),
            kLineUnit);
  EXPECT_EQ(cells[3 * 20 + 7], kLineUnit);
}

// A long segment by the edge across, whose cells fold inwards, and one through
// the middle lay the same whole weight, and no cell takes more than the bound:
// the running totals of the cells between the ends stay in step with the ends.
TEST(SplatTest, LongSegmentsKeepTheirWholeWeight) {
  const struct {
    const char* name;
    double x0, y0, x1, y1;
  } cases[] = {
      {"by the top edge", 0.5, 0.2, 199.5, 0.7},
      {"by the bottom edge", 199.5, 99.9, 0.25, 99.1},
      {"through the middle", 1, 20, 190, 80},
      {"steep", 40.5, 0.5, 70.25, 99.5},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> cells(200 * 100, 0);
    const double length = std::hypot(c.x1 - c.x0, c.y1 - c.y0);
    const uint64_t added = SplatSegment(cells.data(), 200, 100, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(added, std::accumulate(cells.begin(), cells.end(), uint64_t(0))) << c.name;
    EXPECT_NEAR(double(added), kLineUnit * length, 1) << c.name;
    for (uint32_t cell : cells) EXPECT_LE(cell, kLineCellBound) << c.name;
  }
}

}  // namespace
