// orbits, and orbits --continue.

#include <cmath>

#include "tools/cli_fixture.h"

namespace {

using namespace cli;

// Checks the periodic orbits, basins and orbit overlays that the tool computes against results
// known in closed form or published. Tests with this fixture find logistic.spz, a bifurcation view
// over r from 2.5 to 4, already made; the others first make their own small files. Each then runs
// a command and reads its JSON output or its picture. The maps and flows are chosen so that fixed
// points, multipliers and basin fractions follow by hand, and changing a formula or region means
// working out the expected numbers again.
class OrbitsCliTest : public CliTest {
 protected:
  void SetUp() override {
    // The base goes first, as the make command below already relies on what it sets up. A failed
    // assertion in SetUp keeps the test body from running.
    CliTest::SetUp();
    ASSERT_EQ(Run({"make", "--formula", "x=r*x*(1-x)", "--const", "r=2.5", "--start", "0.3",
                   "--view", "bifurcation", "--con", "r", "--region", "2.5,4,0,1", "--out",
                   "logistic.spz"})
                  .code,
              0);
  }
};

TEST_F(OrbitsCliTest, OrbitsAtAConstant) {
  // --at replaces the stored r of 2.5 for this run; the constants in the output show the value
  // used.
  const Result r = Run({"orbits", "logistic.spz", "--at", "r=3.2", "--period-max", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  const QJsonObject o = ParseObject(r.out);
  EXPECT_EQ(o["constants"].toObject()["r"].toDouble(), 3.2);
  const QJsonArray orbits = o["orbits"].toArray();
  ASSERT_EQ(orbits.size(), 3);  // 0, 1 - 1/r, and the cycle of period 2
  const QJsonObject two = orbits[2].toObject();
  EXPECT_EQ(two["period"].toInt(), 2);
  EXPECT_TRUE(two["stable"].toBool());
  // The 2-cycle of r*x*(1-x) is (r+1 ± sqrt((r-3)*(r+1)))/(2*r). At r = 3.2 that is about 0.513
  // and 0.799, and the lower point is expected first.
  const double root = std::sqrt(0.2 * 4.2);
  EXPECT_NEAR(two["points"][0][0].toDouble(), (4.2 - root) / 6.4, 1e-14);
  EXPECT_NEAR(two["points"][1][0].toDouble(), (4.2 + root) / 6.4, 1e-14);
  // The cycle's multiplier is 4 + 2r - r^2 = 0.16, below 1 in size, which agrees with the stable
  // flag above.
  EXPECT_NEAR(two["multipliers"][0][0].toDouble(), 4 + 6.4 - 3.2 * 3.2, 1e-12);
  EXPECT_EQ(two["multipliers"][0][1].toDouble(), 0);
}

// The cascade to period 64 with the published doublings, and the period-3 window's
// fold, in one run over the view's range.
TEST_F(OrbitsCliTest, ContinuationOverTheViewsRange) {
  const Result r = Run({"orbits", "logistic.spz", "--continue", "--period-max", "64"});
  ASSERT_EQ(r.code, 0) << r.err;
  const QJsonObject o = ParseObject(r.out);
  EXPECT_EQ(o["constant"].toString(), "r");
  const QJsonArray cascades = o["cascades"].toArray();
  ASSERT_FALSE(cascades.empty());
  const QJsonArray d = cascades[0].toObject()["doublings"].toArray();
  const double published[] = {3,           3.449489743, 3.544090359, 3.564407266,
                              3.568759420, 3.569691610, 3.569891259};
  // Seven, not six: the orbits of period 1, 2, 4 and so on to 64 each double once, and the last
  // doubling is where period 64 gives way to 128.
  ASSERT_EQ(d.size(), 7);
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(d[k].toDouble(), published[k], 1e-9) << k;
  // The last three published values alone give a ratio of about 4.6691, so at this depth the limit
  // can only be met loosely.
  EXPECT_NEAR(cascades[0].toObject()["feigenbaum"].toDouble(), 4.669201609, 1e-3);
  // The loop checks only the folds it finds; without this flag a list with no period-3 fold would
  // pass.
  bool fold3 = false;
  for (const QJsonValue& v : o["special_points"].toArray()) {
    const QJsonObject s = v.toObject();
    if (s["kind"].toString() == "fold" && s["period"].toInt() == 3) {
      fold3 = true;
      // The period-3 window opens at r = 1 + sqrt(8), about 3.828427.
      EXPECT_NEAR(s["c"].toDouble(), 1 + std::sqrt(8.0), 1e-10);
    }
  }
  EXPECT_TRUE(fold3);
  // Every branch point lies in the range.
  for (const QJsonValue& b : o["branches"].toArray())
    for (const QJsonValue& p : b.toObject()["points"].toArray()) {
      EXPECT_GE(p.toObject()["c"].toDouble(), 2.5);
      EXPECT_LE(p.toObject()["c"].toDouble(), 4.0);
    }
}

TEST_F(OrbitsCliTest, BadUsageChangesNothing) {
  ASSERT_EQ(Run({"make", "--formula", "x=r*x*(1-x)", "--const", "r=3", "--view", "2d", "--out",
                 "flat.spz"})
                .code,
            0);
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"orbits", "logistic.spz", "--period-max", "0"}, 2, "bad --period-max '0'"},
      {{"orbits", "logistic.spz", "--at", "r"}, 2, "bad --at 'r'"},
      {{"orbits", "logistic.spz", "--at", "q=1"}, 2, "--at q: not a constant"},
      {{"orbits", "logistic.spz", "--continue", "--at", "r=3"}, 2, "the constant the view sweeps"},
      {{"orbits", "flat.spz", "--continue"}, 1, "no bifurcation view in flat.spz"},
      {{"orbits", "logistic.spz", "--continue", "--view", "3"}, 1, "no view 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code);
    // Standard output stays empty on a refusal, so a reader of the JSON never gets part of a
    // result.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace

namespace {

using namespace cli;

TEST_F(CliTest, BasinsOfA2DView) {
  ASSERT_EQ(Run({"make", "--formula", "x=1.5*x-0.5*x^3", "--formula", "y=0.5*y+0.25*x",
                 "--view", "2d", "--region", "-1,1.5,-1,1", "--out", "two.spz"})
                .code,
            0);
  // No --out is given, so the picture takes its name from the file: two-basins.png, checked below.
  Result r = Run({"render", "--basins", "two.spz", "--grid", "100x20"});
  ASSERT_EQ(r.code, 0) << r.err;
  const QJsonObject o = ParseObject(r.out);
  const QJsonArray a = o["attractors"].toArray();
  ASSERT_EQ(a.size(), 2);
  // The map has stable points at x = -1 and x = 1, parted by the unstable one at 0, and y only
  // follows x. Of the range -1 to 1.5, the part below 0 is 1/2.5 = 0.4. A column of the grid is
  // 0.01 of the area, so the tolerance is half a column.
  EXPECT_NEAR(a[0].toObject()["fraction"].toDouble(), 0.4, 0.005);
  EXPECT_NEAR(a[1].toObject()["fraction"].toDouble(), 0.6, 0.005);
  EXPECT_EQ(o["diverged"].toDouble(), 0);
  EXPECT_EQ(o["grid"][0].toInt(), 100);
  ExpectRgb8Png(Path("two-basins.png"));

  ASSERT_EQ(Run({"make", "--formula", "x=r*x*(1-x)", "--const", "r=3", "--view", "bifurcation",
                 "--out", "one.spz"})
                .code,
            0);
  r = Run({"render", "--basins", "one.spz"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no 2D view"), std::string::npos) << r.err;
  r = Run({"render", "--basins", "two.spz", "--steps", "0"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("bad --steps '0'"), std::string::npos) << r.err;
}

// A flow's basins on a section plane: the flows turn (x, z) onto the unit circle,
// crossing z = 0 upwards once a turn at x = 1, while y settles on w - 1 or w + 1
// as it starts below or above w. Over x 0.2..2 and y -1..1.5 the fractions are
// the parts of that range below and above w; a fourth coordinate w starts at
// start point 0's value. A flow that crosses once and never again has left the
// section.
struct SectionBasinCase {
  // Becomes part of the test's name, so it may hold letters and digits only, without blanks.
  const char* name;
  std::vector<std::string> formulas, more;  // more: after the formulas, before --view
  const char* coor;
  // The two lists run in parallel, and their length is the number of attractors expected; both are
  // empty where none is.
  std::vector<double> fractions, pointsY;  // each attractor's, by its lowest y
  double noReturn;
};
void PrintTo(const SectionBasinCase& c, std::ostream* os) { *os << c.name; }

class CliSectionBasins : public CliTest, public ::testing::WithParamInterface<SectionBasinCase> {};

TEST_P(CliSectionBasins, FractionsOfTheKnownAttractors) {
  const SectionBasinCase& c = GetParam();
  std::vector<std::string> make = {"make"};
  for (const std::string& f : c.formulas) make.insert(make.end(), {"--formula", f});
  // These options concern the whole attractor, so they stand before --view.
  make.insert(make.end(), c.more.begin(), c.more.end());
  make.insert(make.end(), {"--view", "2d", "--coor", c.coor, "--region", "0.2,2,-1,1.5", "--out",
                           "flow.spz"});
  ASSERT_EQ(Run(make).code, 0);
  // The region's y range of 2.5 over 40 rows gives rows of 0.0625, so the borders at y = 0 and y =
  // 0.5 fall between rows, after 16 and 24 of them.
  const Result r = Run({"render", "--basins", "flow.spz", "--section", "z=0,up", "--step", "0.3",
                        "--integrator", "rk4", "--grid", "30x40", "--out", "b.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  const QJsonObject o = ParseObject(r.out);
  const QJsonArray a = o["attractors"].toArray();
  ASSERT_EQ(size_t(a.size()), c.fractions.size()) << r.out;
  for (size_t k = 0; k < c.fractions.size(); ++k) {
    const QJsonObject at = a[qsizetype(k)].toObject();
    EXPECT_NEAR(at["fraction"].toDouble(), c.fractions[k], 0.005) << k;
    // On the unit circle z = 0 is crossed at x = 1 and x = -1, but z' = x there, so only x = 1 is
    // an upward crossing.
    EXPECT_NEAR(at["point"][0].toDouble(), 1, 0.01) << k;
    EXPECT_NEAR(at["point"][1].toDouble(), c.pointsY[k], 0.01) << k;
  }
  EXPECT_NEAR(o["noReturn"].toDouble(), c.noReturn, 1e-12);
  EXPECT_EQ(o["diverged"].toDouble(), 0);
  EXPECT_EQ(o["undecided"].toDouble(), 0);
  ExpectRgb8Png(Path("b.png"));
}

// In the second case the formulas sort as w, x, y, z: --coor 1,2 is x and y, and the first start
// value sets w to 0.5. The attractors then lie at y = -0.5 and 1.5, and the part below w is
// 1.5/2.5 = 0.6. In the third case z only grows, so no point comes back to the plane and no
// attractor is found.
INSTANTIATE_TEST_SUITE_P(
    Flows, CliSectionBasins,
    ::testing::Values(
        SectionBasinCase{"TwoPointsOfACycle",
                         {"x'=x*(1-x*x-z*z)-z", "y'=y-y^3", "z'=z*(1-x*x-z*z)+x"},
                         {"--start", "1,0,5"},
                         "0,1",
                         {0.4, 0.6},
                         {-1, 1},
                         0},
        SectionBasinCase{"AFourthCoordinateFromStartPointZero",
                         {"x'=x*(1-x*x-z*z)-z", "y'=(y-w)-(y-w)^3", "z'=z*(1-x*x-z*z)+x",
                          "w'=0"},
                         {"--start", "0.5,1,0,5"},
                         "1,2",
                         {0.6, 0.4},
                         {-0.5, 1.5},
                         0},
        SectionBasinCase{"CrossingOnceIsNoReturn", {"x'=-x", "y'=-y", "z'=1"}, {}, "0,1", {}, {}, 1}),
    [](const ::testing::TestParamInfo<SectionBasinCase>& info) { return std::string(info.param.name); });

// What a section's basins cannot be is refused with a message.
TEST_F(CliTest, SectionBasinsRefuseWhatIsNoPlaneOfAFlow) {
  ASSERT_EQ(Run({"make", "--formula", "x'=-y", "--formula", "y'=x", "--formula", "z'=-z",
                 "--view", "2d", "--out", "f.spz"})
                .code,
            0);
  ASSERT_EQ(Run({"make", "--formula", "x=0.5*x", "--formula", "y=0.5*y", "--view", "2d", "--out",
                 "m.spz"})
                .code,
            0);
  // f.spz is a flow and m.spz a map, both viewed on x and y. So x = 0 is no usable plane for f.spz
  // while z = 0 is, and that last case gets as far as its --step.
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"f.spz"}, 1, "with --section"},
      {{"f.spz", "--section", "x=0"}, 1, "on the 2D view's axes"},
      {{"f.spz", "--section", "q=0"}, 1, "no coordinate"},
      {{"m.spz", "--section", "x=0"}, 1, "for flows"},
      {{"m.spz", "--step", "0.1"}, 2, "goes with --section"},
      {{"f.spz", "--section", "z=0", "--step", "0"}, 2, "bad --step"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"render", "--basins"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--out", "x.png"});
    const Result r = Run(args);
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("x.png")));
  }
}

}  // namespace

namespace {

using namespace cli;

// The overlay draws the branches in black over the sweep's picture: the fixed
// point's stable branch crosses the empty left part of the view.
TEST_F(CliTest, OverlayOfOrbitsOnABifurcationView) {
  ASSERT_EQ(Run({"make", "--formula", "x=r*x*(1-x)", "--const", "r=2.8", "--start", "0.3",
                 "--view", "bifurcation", "--con", "r", "--region", "2.8,4,0,1", "--points",
                 "50", "--uf", "50", "--out", "l.spz"})
                .code,
            0);
  // The same view without the overlay, to compare with.
  Result r = Run({"render", "l.spz", "--size", "120x80", "--out", "plain.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = Run({"render", "l.spz", "--size", "120x80", "--overlay-orbits", "--out", "over.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  const QImage plain(QString::fromStdString(Path("plain.png")));
  const QImage over(QString::fromStdString(Path("over.png")));
  ASSERT_EQ(plain.size(), over.size());
  // Column 5 (r about 2.85): the fixed point 1 - 1/r, row (1 - x) of 80 from the top
  // as the view draws y up.
  const double x = 1 - 1 / (2.8 + 5.5 * 1.2 / 120);
  // The middle of column 5 is r = 2.855, where the fixed point is about 0.65; that is row 28 of
  // 80.
  const int row = int((1 - x) * 80);
  bool dark = false;
  // Two rows either way allow for how the line is rounded to pixels.
  for (int y = row - 2; y <= row + 2; ++y) dark = dark || qGray(over.pixel(5, y)) < 100;
  EXPECT_TRUE(dark);
  // The sweep itself may darken that spot, so the overlay must also change the picture.
  EXPECT_NE(plain, over);
  // A part is written as data and not as a picture, so there is nothing to draw the orbits on.
  r = Run({"render", "l.spz", "--overlay-orbits", "--part", "0/2", "--out", "p.tvp"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--overlay-orbits needs a picture"), std::string::npos) << r.err;
}

}  // namespace
