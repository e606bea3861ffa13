// render --density --shade and --stereo: 3D views' depth, light and the two eyes'
// pictures, on orbits of a few known points.
#include "tools/cli_fixture.h"

namespace cli {
namespace {

using Points = std::vector<std::pair<int, int>>;

// The pixels whose channel (16 red, 8 green, 0 blue) is lit, in reading order.
Points Lit(const QImage& image, int shift) {
  Points at;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) >> shift) & 0xff) at.push_back({x, y});
  return at;
}

class CliShade : public CliTest {
 protected:
  // A 3D view (the standard view: z towards the eye) of a map's orbit.
  std::string Make(const std::string& name, const std::vector<std::string>& formulas,
                   const std::string& start) const {
    std::vector<std::string> args = {"make"};
    for (const std::string& f : formulas) args.insert(args.end(), {"--formula", f});
    args.insert(args.end(), {"--start", start, "--view", "3d", "--out", Path(name)});
    const Result r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return Path(name);
  }
  QImage Render(const std::string& file, const std::vector<std::string>& extra,
                const std::string& before = "") const {
    std::vector<std::string> args = {"render", file, "--size", "64x48", "--density",
                                     "--steps", "1000", "--orbits", "1", "--splat", "point", "--colormap",
                                     "grey", "--out", "p.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = RunShell(before, args, "");
    EXPECT_EQ(r.code, 0) << r.err;
    return QImage(QString::fromStdString(Path("p.png"))).convertToFormat(QImage::Format_RGB32);
  }
};

// Two points as often visited, one 11 pixels nearer than the centre and one 11
// farther: plain, both are as bright; under --shade depth the nearer (up and to
// the right: world x right, y up) is the brighter.
TEST_F(CliShade, DepthMakesTheNearerPointBrighter) {
  const std::string file = Make("two.spz", {"x=-x", "y=-y", "z=-z"}, "1,1,1");
  const QImage plain = Render(file, {});
  const Points lit = Lit(plain, 0);
  ASSERT_EQ(lit.size(), 2u);
  const auto [nearer, farther] = std::make_pair(lit[0], lit[1]);
  ASSERT_GT(nearer.first, farther.first);
  EXPECT_EQ(plain.pixel(nearer.first, nearer.second), plain.pixel(farther.first, farther.second));
  const QImage fog = Render(file, {"--shade", "depth"});
  ASSERT_EQ(Lit(fog, 0), lit);
  EXPECT_GT(qGray(fog.pixel(nearer.first, nearer.second)),
            qGray(fog.pixel(farther.first, farther.second)) + 100);
}

// A point ever so far behind the picture still lands on it, at its centre: its
// depth is held within bounds (no overflow) and it is the fogged, farther one.
TEST_F(CliShade, AFarPointsDepthIsBounded) {
  const std::string file = Make("far.spz", {"x=2-x", "y=2-y", "z=-1e18-z"}, "2,2,0");
  const QImage fog = Render(file, {"--shade", "depth"});
  const Points lit = Lit(fog, 0);
  ASSERT_EQ(lit.size(), 2u);
  // In reading order: the near point up and to the right, then the far one.
  EXPECT_GT(qGray(fog.pixel(lit[0].first, lit[0].second)),
            qGray(fog.pixel(lit[1].first, lit[1].second)) + 100);
  EXPECT_LT(std::abs(lit[1].first - 32) + std::abs(lit[1].second - 24), 3);
}

// A point at the picture's centre and one 20 world units nearer the eye on the
// same line of sight: one pixel without stereo; in the anaglyph the centre point
// is at the same place in red and cyan, the near one right of it in red (the
// left eye's) and left of it in cyan. A pair is the two eyes side by side.
TEST_F(CliShade, StereoShiftsOnlyWhatIsOffThePictureCentre) {
  const std::string file = Make("line.spz", {"x=x", "y=y", "z=20-z"}, "0,0,0");
  const QImage mono = Render(file, {});
  const Points centre = Lit(mono, 0);
  ASSERT_EQ(centre.size(), 1u);
  const QImage ana = Render(file, {"--stereo", "anaglyph", "--eye-angle", "10"});
  ASSERT_EQ(ana.size(), QSize(64, 48));
  const Points red = Lit(ana, 16), cyan = Lit(ana, 8);
  EXPECT_EQ(Lit(ana, 0), cyan);
  ASSERT_EQ(red.size(), 2u);
  ASSERT_EQ(cyan.size(), 2u);
  const auto [cx, cy] = centre[0];
  for (const Points& eye : {red, cyan}) {
    EXPECT_NE(std::find(eye.begin(), eye.end(), centre[0]), eye.end());
    for (const auto& p : eye) EXPECT_EQ(p.second, cy);
  }
  const int redShift = red[0].first + red[1].first - 2 * cx;
  const int cyanShift = cyan[0].first + cyan[1].first - 2 * cx;
  EXPECT_GT(redShift, 10);
  EXPECT_LT(cyanShift, -10);

  const QImage pair = Render(file, {"--stereo", "pair", "--eye-angle", "10"});
  ASSERT_EQ(pair.size(), QSize(128, 48));
  Points halves[2];
  for (const auto& p : Lit(pair, 0)) halves[p.first / 64].push_back({p.first % 64, p.second});
  EXPECT_EQ(halves[0], red);
  EXPECT_EQ(halves[1], cyan);
}

// The shaded pictures of a flow's line splats are the same bytes on one thread
// and on four, and differ from the plain density.
TEST_F(CliShade, ShadedBytesDoNotDependOnTheThreads) {
  const Result made = Run({"make", "--formula", "x'=-y-z", "--formula", "y'=x+a*y", "--formula",
                           "z'=b+z*(x-c)", "--const", "a=0.2", "--const", "b=0.2", "--const",
                           "c=5.7", "--start", "1,0,0", "--view", "3d", "--out", Path("r.spz")});
  ASSERT_EQ(made.code, 0) << made.err;
  auto hash = [&](const std::vector<std::string>& extra, const char* threads) {
    std::vector<std::string> args = {"render", Path("r.spz"), "--fit", "--integrator", "rk4", "--step",
                                     "0.02", "--size", "80x60", "--density", "--steps",
                                     "200000", "--hash", "--out", "r.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = RunShell(std::string("TARVOL_THREADS=") + threads + " ", args, "");
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out.substr(0, 64);
  };
  const std::string plain = hash({}, "4");
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--shade", "solid"}, {"--shade", "depth"},
        {"--stereo", "anaglyph", "--shade", "solid"}}) {
    SCOPED_TRACE(extra[1]);
    const std::string one = hash(extra, "1");
    EXPECT_EQ(one, hash(extra, "4"));
    EXPECT_NE(one, plain);
  }
}

// The options are checked before anything is computed, and refused for views
// without depth: each case exits 2 and writes nothing.
TEST_F(CliShade, ShadeOptionsAreChecked) {
  const std::string three = Make("t.spz", {"x=-x", "y=-y", "z=-z"}, "1,1,1");
  const std::string flat =
      Write("h.spz", spz::BuildSpz(HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 80, 60, 1000})));
  const struct {
    const std::string* file;
    std::vector<std::string> extra;
    const char* says;
    const char* out = "x.png";
  } bad[] = {
      {&flat, {"--density", "--shade", "depth"}, "a 2D view has no depth"},
      {&flat, {"--density", "--stereo", "pair"}, "for 3D views"},
      {&three, {"--shade", "solid"}, "needs --density"},
      {&three, {"--density", "--shade", "gouraud"}, "bad shade"},
      {&three, {"--density", "--stereo", "wall"}, "bad stereo"},
      {&three, {"--density", "--eye-angle", "4"}, "needs --stereo"},
      {&three, {"--density", "--stereo", "pair", "--eye-angle", "0"}, "bad eye angle"},
      {&three, {"--density", "--stereo", "pair", "--eye-angle", "31"}, "bad eye angle"},
      {&three, {"--density", "--stereo", "anaglyph", "--counts", "c.npy"}, "--stereo makes two"},
      {&three, {"--density", "--shade", "depth", "--part", "0/2"}, "not with --part", "x.tvp"},
      {&three, {"--density", "--shade", "solid", "--depth", "16"}, "not with --depth 16"},
      {&three, {"--density", "--stereo", "pair", "--colorbar"}, "not with --stereo"},
      {&three, {"--density", "--shade", "depth", "--color-by", "speed"}, "not with --color-by"},
  };
  for (const auto& c : bad) {
    std::vector<std::string> args = {"render", *c.file, "--size", "80x60", "--out", c.out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Result r = Run(args);
    EXPECT_EQ(r.code, 2) << c.says << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("x.png")));
    EXPECT_FALSE(fs::exists(Path("x.tvp")));
  }
}

}  // namespace
}  // namespace cli
