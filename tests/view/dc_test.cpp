#include "view/dc.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<int, int>>;

struct RasterCase {
  const char* name;
  int x0, y0, x1, y1;
  Points pixels;  // in drawing order, the end left out
};

void PrintTo(const RasterCase& c, std::ostream* os) { *os << c.name; }

class RasterLineTest : public ::testing::TestWithParam<RasterCase> {};

// Every DC draws its lines with these pixels: each is the one nearest the ideal
// line on the axis the line runs along, one pixel per step of its longer axis.
TEST_P(RasterLineTest, PlotsThesePixels) {
  const RasterCase& c = GetParam();
  Points plotted;
  RasterLine(c.x0, c.y0, c.x1, c.y1, [&](int x, int y) { plotted.emplace_back(x, y); });
  EXPECT_EQ(plotted, c.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Octants, RasterLineTest,
    ::testing::Values(
        // One line of slope 2/5 into each octant from (3, 4).
        RasterCase{"EastSouthEast", 3, 4, 8, 6, {{3, 4}, {4, 4}, {5, 5}, {6, 5}, {7, 6}}},
        RasterCase{"SouthSouthEast", 3, 4, 5, 9, {{3, 4}, {3, 5}, {4, 6}, {4, 7}, {5, 8}}},
        RasterCase{"SouthSouthWest", 3, 4, 1, 9, {{3, 4}, {3, 5}, {2, 6}, {2, 7}, {1, 8}}},
        RasterCase{"WestSouthWest", 3, 4, -2, 6, {{3, 4}, {2, 4}, {1, 5}, {0, 5}, {-1, 6}}},
        RasterCase{"WestNorthWest", 3, 4, -2, 2, {{3, 4}, {2, 4}, {1, 3}, {0, 3}, {-1, 2}}},
        RasterCase{"NorthNorthWest", 3, 4, 1, -1, {{3, 4}, {3, 3}, {2, 2}, {2, 1}, {1, 0}}},
        RasterCase{"NorthNorthEast", 3, 4, 5, -1, {{3, 4}, {3, 3}, {4, 2}, {4, 1}, {5, 0}}},
        RasterCase{"EastNorthEast", 3, 4, 8, 2, {{3, 4}, {4, 4}, {5, 3}, {6, 3}, {7, 2}}},
        // The axes and a diagonal.
        RasterCase{"Right", 3, 4, 7, 4, {{3, 4}, {4, 4}, {5, 4}, {6, 4}}},
        RasterCase{"Up", 3, 4, 3, 1, {{3, 4}, {3, 3}, {3, 2}}},
        RasterCase{"Diagonal", 3, 4, 6, 7, {{3, 4}, {4, 5}, {5, 6}}},
        // One pixel: the start alone, whichever neighbour the end is.
        RasterCase{"OneRight", 3, 4, 4, 4, {{3, 4}}},
        RasterCase{"OneUp", 3, 4, 3, 3, {{3, 4}}},
        RasterCase{"OneDiagonal", 3, 4, 2, 5, {{3, 4}}},
        // A line to its own start draws nothing.
        RasterCase{"Empty", 3, 4, 3, 4, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
