// points: the orbits and the columns of a view as CSV rows, number for number.

#include "tools/cli_fixture.h"
#include "tools/npy_reader.h"

namespace {

using namespace cli;

TEST_F(CliTest, PointsOfA2DViewFollowTheOrbitsInRunOrder) {
  const HenonCase c{"", 594, {{0, 0}, {0.5, -0.25}}, -1.5, 1.5, -0.5, 0.5, 100, 100, 300};
  const std::string file = Write("henon.spz", spz::BuildSpz(HenonFile(c)));
  const Result r = Run({"points", file});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto rows = Csv(r.out);
  ASSERT_EQ(rows.size(), 1u + 2 * 300);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"step", "orbit", "c0", "c1"}));
  std::vector<std::array<double, 2>> p = c.starts;
  size_t row = 1;
  for (uint32_t k = 0; k < 300; ++k)
    for (size_t s = 0; s < 2; ++s, ++row) {
      const double x = p[s][0], y = p[s][1];
      p[s] = {y + 1 - 1.4 * Square(x), x * 0.3};
      ASSERT_EQ(rows[row].size(), 4u);
      EXPECT_EQ(rows[row][0], std::to_string(k));
      EXPECT_EQ(rows[row][1], std::to_string(s));
      ASSERT_EQ(std::strtod(rows[row][2].c_str(), nullptr), p[s][0]) << "row " << row;
      ASSERT_EQ(std::strtod(rows[row][3].c_str(), nullptr), p[s][1]) << "row " << row;
    }
}

TEST_F(CliTest, PointsOfABifurcationViewAreItsColumns) {
  const std::string file = Write("logistic.spz", spz::BuildSpz(LogisticFile(7, 5)));
  const Result r = Run({"points", file, "--size", "4x3", "--view", "0"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto rows = Csv(r.out);
  ASSERT_EQ(rows.size(), 1u + 4 * 5);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"column", "k", "value"}));
  const auto columns = LogisticColumns(4, 7, 5);
  for (size_t c = 0, row = 1; c < 4; ++c)
    for (size_t k = 0; k < 5; ++k, ++row) {
      EXPECT_EQ(rows[row][0], std::to_string(c));
      // k is the swept constant's value in the column, the same in all its rows.
      EXPECT_EQ(std::strtod(rows[row][1].c_str(), nullptr), ((3.0 - 1.9) / 4.0) * double(c) + 1.9)
          << rows[row][1];
      EXPECT_EQ(std::strtod(rows[row][2].c_str(), nullptr), columns[c][k]);
    }
}

// --format npy: the same table as the CSV, number for number, as one array
// of doubles; a format it does not know is a usage error.
TEST_F(CliTest, PointsAsNumpyArrayAreTheCsvTable) {
  const HenonCase c{"", 594, {{0, 0}, {0.5, -0.25}}, -1.5, 1.5, -0.5, 0.5, 100, 100, 300};
  const std::string file = Write("henon.spz", spz::BuildSpz(HenonFile(c)));
  const Result csv = Run({"points", file});
  ASSERT_EQ(csv.code, 0) << csv.err;
  const Result npy = Run({"points", file, "--format", "npy"});
  ASSERT_EQ(npy.code, 0) << npy.err;
  Npy a;
  std::string why;
  ASSERT_TRUE(ReadNpy(spz::Bytes(npy.out.begin(), npy.out.end()), a, why)) << why;
  EXPECT_EQ(a.descr, "<f8");
  EXPECT_FALSE(a.fortran);
  const auto rows = Csv(csv.out);
  ASSERT_EQ(a.shape, (std::vector<size_t>{rows.size() - 1, 4}));
  for (size_t r = 1; r < rows.size(); ++r)
    for (size_t k = 0; k < 4; ++k)
      ASSERT_EQ(a.Double((r - 1) * 4 + k), std::strtod(rows[r][k].c_str(), nullptr)) << r << "," << k;
  EXPECT_EQ(Run({"points", file, "--format", "json"}).code, 2);
}

}  // namespace
