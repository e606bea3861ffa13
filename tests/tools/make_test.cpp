// make: the attractor and the views it writes, read back with info, and what it refuses.

#include "tools/cli_fixture.h"

namespace {

using namespace cli;

// Runs make with lists of arguments and judges it by its exit code, its messages and the file it
// leaves. Accepted commands are read back as JSON through Info, or rendered so that the pixels can
// be compared with an orbit computed here; the exit code is asserted first, since the later checks
// need the file. Refused commands form a table that goes through one parameterised test, and the
// largest accepted counts have a test of their own. In these commands the order of arguments
// matters: an option of a view belongs to the --view before it.
TEST_F(CliTest, MakeThenInfoGivesTheAttractorBack) {
  const std::string file = Path("made.spz");
  const Result r =
      Run({"make",      "--formula", "y=x*b",   "--formula", "x = y+1-a*x^2", "--const", "a=1.4",
           "--const",   "b=0.3",     "--start", "0.5,0.25",  "--start",       "-1,2e-3", "--name",
           "Henon map", "--view",    "2d",      "--view",    "bifurcation",   "--out",   file});
  ASSERT_EQ(r.code, 0) << r.err;
  // The sum is 3222 bytes, so a change in the size of what make writes for two views fails here
  // even if info still reads every field.
  EXPECT_EQ(spz::ReadBytes(file).size(), 3106u + 2 * 58);

  const QJsonObject o = Info(file);
  EXPECT_EQ(o["name"].toString(), "Henon map");
  EXPECT_EQ(o["dimension"].toInt(), 2);
  // Sorted as the attractor dialog sorts them, blanks removed: x is coordinate 0.
  EXPECT_EQ(o["formulas"].toArray(), (QJsonArray{"x=y+1-a*x^2", "y=x*b"}));
  EXPECT_EQ(o["variables"].toArray(), (QJsonArray{"x", "y"}));
  // QJsonObject gives its keys sorted, so this shows which constants there are, not the order in
  // which the file holds them.
  EXPECT_EQ(o["constants"].toObject().keys(), (QStringList{"a", "b"}));
  EXPECT_EQ(o["constants"]["a"].toDouble(), 1.4);
  EXPECT_EQ(o["constants"]["b"].toDouble(), 0.3);
  const QJsonArray starts = o["starts"].toArray();
  ASSERT_EQ(starts.size(), 2);
  EXPECT_EQ(Numbers(starts[0]), (std::vector<double>{0.5, 0.25}));  // given starts: no 0.1
  EXPECT_EQ(Numbers(starts[1]), (std::vector<double>{-1, 2e-3}));
  EXPECT_EQ(o["actStart"].toInt(), 0);
  EXPECT_EQ(o["actWindow"].toInt(), 1);  // the last view opened

  const QJsonArray views = o["views"].toArray();
  ASSERT_EQ(views.size(), 2);
  const QJsonObject v0 = views[0].toObject(), v1 = views[1].toObject();
  EXPECT_EQ(v0["type"].toString(), "2d");
  // A 2D view uses two axes, x (0) and y (1) here; the third entry stays 0.
  EXPECT_EQ(Numbers(v0["coor"]), (std::vector<double>{0, 1, 0}));
  // Only the bifurcation view sweeps a constant, so con is null here and not an empty name.
  EXPECT_TRUE(v0["con"].isNull());
  EXPECT_EQ(v0["points"].toInt(), 1000);
  EXPECT_EQ(v0["mode"].toInt(), 594);
  // New views draw y up: the top row's value, varMin, is the larger.
  EXPECT_EQ(v0["region"]["conMin"].toDouble(), -0.4);
  EXPECT_EQ(v0["region"]["varMin"].toDouble(), 1.2);
  EXPECT_EQ(v0["region"]["varMax"].toDouble(), -0.5);
  EXPECT_EQ(v0["yUp"], QJsonValue(true));
  EXPECT_FALSE(v0.contains("three"));
  EXPECT_EQ(v1["type"].toString(), "bifurcation");
  // No --con was given: the view sweeps a, the first constant both as given and by name.
  EXPECT_EQ(v1["con"].toString(), "a");
  EXPECT_EQ(v1["uf"].toInt(), 100);
  // The default range does not follow the constant's value: a is 1.4, outside 1.9 to 3.0.
  EXPECT_EQ(v1["region"]["conMin"].toDouble(), 1.9);
  EXPECT_EQ(v1["region"]["conMax"].toDouble(), 3.0);
  EXPECT_EQ(v1["region"]["varMin"].toDouble(), 1.35);
  EXPECT_EQ(v1["region"]["varMax"].toDouble(), 0.15);
  EXPECT_EQ(v1["yUp"], QJsonValue(true));
}

// With no --start the start point is 0.1 instead of 0 once a bifurcation view is made. From 0 the
// map x*(1+k*(1-x)) would stay at 0 for any k, and the view would show nothing of it. The 3D view
// of this one-dimensional map is accepted too, and its matrices are checked only for their number
// of entries.
TEST_F(CliTest, MakeWithoutStartsLetsABifurcationViewSetItsStart) {
  const std::string file = Path("m.spz");
  const Result r = Run({"make", "--formula", "x=x*(1+k*(1-x))", "--view", "bifurcation", "--view",
                        "3d", "--out", file});
  ASSERT_EQ(r.code, 0) << r.err;
  const QJsonObject o = Info(file);
  EXPECT_EQ(o["name"].toString(), "Attractor: 0");
  EXPECT_EQ(Numbers(o["starts"].toArray()[0]), (std::vector<double>{0.1}));
  const QJsonObject three = o["views"].toArray()[1].toObject()["three"].toObject();
  EXPECT_EQ(three["matrix"].toArray().size(), 16);
  EXPECT_EQ(three["pmatrix"].toArray().size(), 16);
  EXPECT_EQ(three["trans"].toArray().size(), 3);
  EXPECT_EQ(three["angles"].toArray().size(), 3);
  EXPECT_TRUE(three["zoom"].isDouble());
}

// One refused command: args stand between "make" and the --out that the test adds, so a case lists
// neither.
struct MakeError {
  std::vector<std::string> args;
  // An invalid formula or a --const that names no constant gives 1, a malformed or misplaced
  // option 2. The line is not sharp: --con x on a view gives 2 although x is no constant there
  // either.
  int code;
  const char* message;  // a part of stderr
};

// GoogleTest finds this by argument-dependent lookup and prints the command line of a failing case
// with it; it must stay in the namespace of MakeError, or the case is shown as raw bytes.
void PrintTo(const MakeError& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << " ";
}

// CliTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second ::testing::Test base.
class CliMakeErrors : public CliTest, public ::testing::WithParamInterface<MakeError> {};

TEST_P(CliMakeErrors, RefusesAndWritesNothing) {
  std::vector<std::string> args = {"make"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  // With an output file in each command, no case can be refused just for want of --out.
  args.insert(args.end(), {"--out", Path("x.spz")});
  const Result r = Run(args);
  EXPECT_EQ(r.code, GetParam().code) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  // A refusal must leave no file behind, not even an empty or half-written one.
  EXPECT_FALSE(fs::exists(Path("x.spz")));
}

// Gives n formulas for n different variables: ManyFormulas(3) is a=x, b=x, c=x. The names differ
// so that eleven are refused for their number and not as two formulas for one variable. Up to 23
// formulas x itself has none and counts as a constant; above 26 the names are no longer letters.
std::vector<std::string> ManyFormulas(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i)
    v.insert(v.end(), {"--formula", std::string(1, char('a' + i)) + "=x"});
  return v;
}

// Each case should break one rule only, or another message may come first. Several sit just past a
// limit: nine starts, eleven formulas, six views, a name of 20 characters, and 4294967296, one
// more than the largest 32-bit count. 1e400 overflows a double, and 0x10 is a number to strtod but
// not to make. The region 1,1,0,1 is empty as its two x bounds are equal. --points before the
// first --view has no view to belong to. A 2D view refuses --points 0, which a bifurcation view
// accepts in a test further down.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliMakeErrors,
    ::testing::Values(
        MakeError{{"--formula", "x=y+1-a*x^2", "--formula", "y=(x"}, 1, "invalid formula: y=(x"},
        MakeError{{"--formula", "x=y", "--formula", "y'=x"}, 1, "mix"},
        MakeError{{"--formula", "x=a*x", "--const", "c=1"}, 1, "c is not a constant"},
        MakeError{{"--formula", "x=a*x", "--const", "x=1"}, 1, "x is not a constant"},
        MakeError{{"--formula", "x=y", "--formula", "y=x", "--view", "bifurcation"},
                  1,
                  "This attractor has no constants!"},
        MakeError{{"--formula", "x=a*x", "--const", "a"}, 2, "bad --const"},
        MakeError{{"--formula", "x=a*x", "--const", "a=1.5q"}, 2, "bad --const"},
        MakeError{{"--formula", "x=y", "--formula", "y=x", "--start", "1,2,3"}, 2, "coordinates"},
        MakeError{{"--formula", "x=y", "--formula", "y=x", "--start", "1,abc"}, 2, "bad --start"},
        MakeError{
            {"--formula", "x=a*x", "--start", "1", "--start", "2", "--start", "3", "--start", "4",
             "--start",   "5",     "--start", "6", "--start", "7", "--start", "8", "--start", "9"},
            2,
            "at most 8"},
        MakeError{{"--formula", "x=a*x", "--name", "twenty characters..."}, 2, "19"},
        MakeError{ManyFormulas(11), 2, "at most 10"},
        MakeError{{"--formula", "x=a*x", "--view", "4d"}, 2, "bad view type"},
        MakeError{{"--formula", "x=a*x", "--bogus"}, 2, "unknown option"},
        MakeError{{"--const", "a=1"}, 2, "--formula"},
        // What no view can draw.
        MakeError{{"--formula", "x=a*x", "--formula", "x=y"}, 2, "two formulas for x"},
        MakeError{{"--formula", "x=a*x", "--const", "a=nan"}, 2, "bad --const 'a=nan'"},
        MakeError{{"--formula", "x=a*x", "--const", "a=inf"}, 2, "bad --const"},
        MakeError{{"--formula", "x=a*x", "--const", "a=1e400"}, 2, "bad --const"},
        MakeError{{"--formula", "x=a*x", "--const", "a=0x10"}, 2, "bad --const"},
        MakeError{{"--formula", "x=a*x", "--start", "nan"}, 2, "bad --start"},
        MakeError{{"--formula", "x=a*x", "--start", "-1e400"}, 2, "bad --start"},
        MakeError{{"--formula", "x=a*x", "--view", "2d", "--view", "2d", "--view", "2d",
                   "--view", "2d", "--view", "2d", "--view", "2d"},
                  2,
                  "at most 5 views"},
        MakeError{{"--formula", "x=a*x", "--view", "2d", "--points", "0"}, 2, "bad --points '0'"},
        MakeError{{"--formula", "x=a*x", "--view", "3d", "--points", "4294967296"}, 2, "--points"},
        MakeError{{"--formula", "x=a*x", "--view", "bifurcation", "--points", "-1"}, 2, "--points"},
        MakeError{{"--formula", "x=a*x", "--view", "2d", "--uf", "5"}, 2, "--uf does not apply"},
        MakeError{{"--formula", "x=a*x", "--view", "2d", "--mode", "cube"}, 2, "bad --mode 'cube'"},
        MakeError{{"--formula", "x=a*x", "--view", "bifurcation", "--mode", "lines"},
                  2,
                  "--mode does not apply"},
        MakeError{{"--formula", "x=a*y", "--formula", "y=x", "--view", "2d", "--coor", "0,2"},
                  2,
                  "bad --coor '0,2'"},
        MakeError{{"--formula", "x=a*y", "--formula", "y=x", "--view", "2d", "--coor", "1"},
                  2,
                  "2d view has 2 axes"},
        MakeError{{"--formula", "x=a*x", "--view", "bifurcation", "--con", "x"},
                  2,
                  "--con x: not a constant"},
        MakeError{{"--formula", "x=a*x", "--view", "2d", "--con", "a"}, 2, "--con does not apply"},
        MakeError{{"--formula", "x=a*x", "--view", "2d", "--region", "1,1,0,1"}, 2, "is empty"},
        MakeError{{"--formula", "x=a*x", "--view", "2d", "--region", "0,1,0"}, 2, "bad --region"},
        MakeError{{"--formula", "x=a*x", "--view", "3d", "--region", "0,1,0,1"},
                  2,
                  "--region does not apply to a 3d view"},
        MakeError{{"--formula", "x=a*x", "--points", "5", "--view", "2d"},
                  2,
                  "--points must follow"},
        MakeError{{"--formula", "x=a*x", "--view", "2d", "--points", "5", "--points", "6"},
                  2,
                  "--points given twice for one view"}));

// The table above adds --out to each of its commands, so leaving it out needs a test of its own.
TEST_F(CliTest, MakeNeedsAnOutputFile) {
  const Result r = Run({"make", "--formula", "x=a*x"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--out"), std::string::npos) << r.err;
}

// The accepted side of the limits refused above: ten formulas, eight starts and a name of 19
// characters. If a limit moves by one, either this test or a case of the table fails.
TEST_F(CliTest, MakeAcceptsTenFormulasAndEightStarts) {
  std::vector<std::string> args = {"make"};
  const std::vector<std::string> f = ManyFormulas(10);
  args.insert(args.end(), f.begin(), f.end());
  // The starts differ in their last coordinate alone, which is p. Start 7 therefore ends in 7, and
  // reading it back shows that the eighth start is kept whole and in its place.
  for (int p = 0; p < 8; ++p)
    args.insert(args.end(), {"--start", "1,2,3,4,5,6,7,8,9," + std::to_string(p)});
  args.insert(args.end(), {"--name", "nineteen characters", "--out", Path("ten.spz")});
  const Result r = Run(args);
  ASSERT_EQ(r.code, 0) << r.err;
  const QJsonObject o = Info(Path("ten.spz"));
  EXPECT_EQ(o["dimension"].toInt(), 10);
  EXPECT_EQ(o["name"].toString(), "nineteen characters");
  ASSERT_EQ(o["starts"].toArray().size(), 8);
  EXPECT_EQ(Numbers(o["starts"][7]), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 7}));
}

// --- make: the views as the command dialogs set them -----------------------------------------

TEST_F(CliTest, MakeSetsEachViewAsItsCommandDialogWould) {
  const std::string file = Path("v.spz");
  // Each view has its own options, so a value that slips to a neighbour shows. The command also
  // covers the --region=... spelling, a mode in capitals and a last view with no options at all.
  const Result r = Run({"make", "--formula", "x=y+1-a*x^2", "--formula", "y=x*b", "--formula",
                        "z=x", "--const", "a=1.4", "--const", "b=0.3",
                        "--view", "bifurcation", "--points", "0", "--uf", "4294967295", "--con",
                        "b", "--coor", "1", "--region", "0.1,0.2,-1e-3,2",
                        "--view", "2d", "--mode", "polygons", "--coor", "2,0", "--region=3,-3,1,-1",
                        "--view", "3d", "--mode", "CUBE", "--coor", "2,1,0", "--points", "9",
                        "--view", "3d", "--out", file});
  ASSERT_EQ(r.code, 0) << r.err;
  const QJsonObject o = Info(file);
  EXPECT_EQ(o["actWindow"].toInt(), 3);
  const QJsonArray views = o["views"].toArray();
  ASSERT_EQ(views.size(), 4);
  const QJsonObject bifu = views[0].toObject(), d2 = views[1].toObject(),
                    d3 = views[2].toObject(), plain = views[3].toObject();
  // 0 points is a valid setting for a bifurcation view, though a 2D view refuses it.
  EXPECT_EQ(bifu["points"].toInt(), 0);
  // Read as a double because 4294967295 does not fit an int, for which toInt would return its
  // default of 0.
  EXPECT_EQ(bifu["uf"].toDouble(), 4294967295.0);
  EXPECT_EQ(bifu["con"].toString(), "b");
  // A bifurcation view has a single axis, y (1) here; the entries not given are 0.
  EXPECT_EQ(Numbers(bifu["coor"]), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(bifu["region"]["conMin"].toDouble(), 0.1);
  EXPECT_EQ(bifu["region"]["conMax"].toDouble(), 0.2);
  // YMIN is the bottom: stored as the bottom row's value (varMax).
  EXPECT_EQ(bifu["region"]["varMin"].toDouble(), 2);
  EXPECT_EQ(bifu["region"]["varMax"].toDouble(), -1e-3);
  EXPECT_EQ(bifu["yUp"], QJsonValue(true));
  // polygons is stored as 596 and cube as 597 below, against the 594 of a view without --mode.
  EXPECT_EQ(d2["mode"].toInt(), 596);
  EXPECT_EQ(Numbers(d2["coor"]), (std::vector<double>{2, 0, 0}));
  // Reversed ranges mirror, as in the dialog: YMIN 1 above YMAX -1 draws y down.
  EXPECT_EQ(d2["region"]["conMin"].toDouble(), 3);
  EXPECT_EQ(d2["region"]["varMin"].toDouble(), -1);
  EXPECT_EQ(d2["region"]["varMax"].toDouble(), 1);
  EXPECT_EQ(d2["yUp"], QJsonValue(false));
  // The key itself is absent in a 3D view, not merely false; 2D views lack "three" in the same
  // way.
  EXPECT_FALSE(d3.contains("yUp"));
  // The mode was given as CUBE: its letter case does not count.
  EXPECT_EQ(d3["mode"].toInt(), 597);
  EXPECT_EQ(d3["points"].toInt(), 9);
  EXPECT_EQ(Numbers(d3["coor"]), (std::vector<double>{2, 1, 0}));
  // A view without options keeps the defaults of a new view.
  EXPECT_EQ(plain["mode"].toInt(), 594);
  EXPECT_EQ(plain["points"].toInt(), 1000);
  EXPECT_EQ(Numbers(plain["coor"]), (std::vector<double>{0, 1, 2}));
}

// --region takes YMIN at the bottom: made with make, the Henon orbit draws as a
// stored region whose top row holds YMAX; the orbit's highest point lies in the
// upper half. YMIN above YMAX mirrors it.
TEST_F(CliTest, MadeRegionsPutYMinAtTheBottom) {
  // Two regions that differ only in the order of YMIN and YMAX. The stored top is the fourth
  // number given and the bottom the third, whichever is larger.
  const struct {
    const char* region;
    double top, bottom;  // stored: dVarMin, dVarMax
    // Also the yUp that info must report, since y is drawn up exactly when the top value is the
    // larger.
    bool highUp;         // the orbit's highest point in the upper half
  } cases[] = {
      {"-1.5,1.5,-0.4,0.4", 0.4, -0.4, true},
      {"-1.5,1.5,0.4,-0.4", -0.4, 0.4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region);
    const std::string file = Path("up.spz");
    // No --start and no bifurcation view, so the orbit starts at (0,0); the expected picture and
    // the loop below start there too and must be changed along with this command.
    Result r = Run({"make", "--formula", "x=y+1-a*x^2", "--formula", "y=x*b", "--const",
                    "a=1.4", "--const", "b=0.3", "--view", "2d", "--points", "2000", "--region",
                    c.region, "--out", file});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Info(file)["views"].toArray()[0].toObject()["yUp"], QJsonValue(c.highUp));
    r = Run({"render", file, "--size", "150x100", "--out", Path("up.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    const QImage drawn(QString::fromStdString(Path("up.png")));
    // The expected picture gets the stored top and bottom directly, so a swap of YMIN and YMAX in
    // make cannot cancel out on both sides.
    ExpectSameImage(drawn, HenonPicture({"", 594, {{0, 0}}, -1.5, 1.5, c.top, c.bottom, 150,
                                         100, 2000}));
    // hy starts at minus infinity so that the first point is taken whatever its value.
    double x = 0, y = 0, hx = 0, hy = -INFINITY;
    for (int k = 0; k < 2000; ++k) {
      // Both new values come from the old x, so neither may be stored before both are computed.
      // From (0,0) the orbit goes to (1,0) and then to (-0.4,0.3).
      const double nx = y + 1 - 1.4 * Square(x), ny = x * 0.3;
      x = nx, y = ny;
      if (y > hy) hx = x, hy = y;
    }
    // The same mapping as the view's: 150 columns over the width 3 from -1.5, and rows counted
    // from the top value down. A y of 0.3 falls in row 12 when the top is 0.4, since
    // 100*(-0.1/-0.8) is 12.5, and in row 87 when the top is -0.4. The division keeps its sign
    // right in both cases as both differences change sign together.
    const int col = int(150 * ((hx + 1.5) / 3)), row = int(100 * ((hy - c.top) / (c.bottom - c.top)));
    // The mask drops the alpha byte; a pixel that is not white has been drawn on.
    EXPECT_NE(drawn.pixel(col, row) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(row < 50, c.highUp) << row;
  }
}

// make sets a 3D view up as its dialogs would: turned, then framed for the window
// it is made for, so that the file draws its run inside the margins.
TEST_F(CliTest, MakeTurnsAndFramesA3DView) {
  const std::string file = Path("lorenz.spz");
  // --size names the window the framing is for, so the render below must use the same 300x200 or
  // the margins checked there no longer hold.
  const Result made = Run({"make", "--formula", "x'=0.1*s*(y-x)", "--formula", "y'=0.1*(x*(r-z)-y)",
                           "--formula", "z'=0.1*(x*y-b*z)", "--const", "s=10", "--const", "r=28",
                           "--const", "b=2.6666667", "--start", "-9.22,-9.19,27.95", "--size", "300x200",
                           "--view", "3d", "--points", "5000", "--mode", "lines", "--turn",
                           "-90,0,0", "--fit", "--out", file});
  ASSERT_EQ(made.code, 0) << made.err;
  const QJsonArray angles =
      Info(file)["views"].toArray()[0].toObject()["three"].toObject()["angles"].toArray();
  // Given in degrees, stored in radians.
  EXPECT_NEAR(angles[0].toDouble(), -M_PI / 2, 1e-12);
  const Result r = Run({"render", file, "--size", "300x200", "--out", "l.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  const QImage image(QString::fromStdString(Path("l.png")));
  // The bounds start inside out, so the first drawn pixel sets all four. If nothing is drawn they
  // stay so, and the check of the height fails with -1 - 200.
  int xlo = 300, xhi = -1, ylo = 200, yhi = -1;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
        xlo = std::min(xlo, x), xhi = std::max(xhi, x), ylo = std::min(ylo, y), yhi = std::max(yhi, y);
  // 4% of the window free on each side (the start lies on the attractor): 8 rows
  // above and below the butterfly, which is taller than wide; centred across.
  EXPECT_GE(ylo, 7);
  // The free 8 rows leave rows 8 to 191 for the picture; this bound and the one above allow one
  // row more on each side.
  EXPECT_LE(yhi, 192);
  // Fitting inside is not enough: the picture must also fill the frame. Rows 8 to 191 are 183
  // apart, and 178 leaves a little slack for where the run's points fall.
  EXPECT_GE(yhi - ylo, 178);
  EXPECT_NEAR((xlo + xhi) / 2.0, 150, 3);
  EXPECT_NEAR((ylo + yhi) / 2.0, 100, 3);
  // A 2D view cannot be turned, so the option is bad usage there and not ignored.
  EXPECT_EQ(Run({"make", "--formula", "x=a*x", "--view", "2d", "--turn", "1,2,3", "--out", file}).code, 2);
}

}  // namespace
