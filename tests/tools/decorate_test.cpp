// render --axes and --colorbar: the picture unchanged inside its margin, the
// margin inked, and the options' refusals.

#include "tools/cli_fixture.h"

namespace {

using namespace cli;

// Both pictures go through one format of four bytes a pixel, whatever the PNG loads as. Inside
// depends on it: its byte offsets and row lengths are pixel counts times 4.
QImage Rgb32(const std::string& path) {
  return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

// Where plain lies inside decorated, pixel for pixel; (-1, -1) when nowhere.
QPoint Inside(const QImage& decorated, const QImage& plain) {
  // The bounds are inclusive, so a picture flush with the right or bottom edge is found: 200
  // columns in 260 are tried at ox 0 to 60. A plain picture larger than the decorated one gives no
  // offset to try and ends at (-1, -1).
  for (int oy = 0; oy + plain.height() <= decorated.height(); ++oy)
    for (int ox = 0; ox + plain.width() <= decorated.width(); ++ox) {
      bool same = true;
      // The first row that differs ends the comparison, which keeps the search over many offsets
      // cheap.
      for (int y = 0; y < plain.height() && same; ++y)
        same = std::memcmp(decorated.constScanLine(oy + y) + size_t(ox) * 4,
                           plain.constScanLine(y), size_t(plain.width()) * 4) == 0;
      if (same) return {ox, oy};
    }
  return {-1, -1};
}

TEST_F(CliTest, AxesAndColourBarGoAroundThePictureNeverOverIt) {
  const std::string henon =
      Write("h.spz", spz::BuildSpz(HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 200, 150, 3000})));
  const std::string logistic = Write("l.spz", spz::BuildSpz(LogisticFile(100, 200)));
  const std::vector<std::string> density = {"--density", "--steps", "200000", "--orbits", "4"};
  const struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> how, decor;
  } cases[] = {
      {"points", henon, {}, {"--axes"}},
      {"bifurcation", logistic, {}, {"--axes"}},
      {"density with a bar", henon, density, {"--colorbar"}},
      {"density with both", henon, density, {"--axes", "--colorbar"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"render", c.file, "--view", "0", "--size", "200x150"};
    args.insert(args.end(), c.how.begin(), c.how.end());
    // The two runs differ only in the decoration and the output name, so any change inside the
    // picture comes from the decoration.
    std::vector<std::string> plainArgs = args, decoArgs = args;
    plainArgs.insert(plainArgs.end(), {"--out", "plain.png"});
    decoArgs.insert(decoArgs.end(), c.decor.begin(), c.decor.end());
    decoArgs.insert(decoArgs.end(), {"--out", "deco.png"});
    Result r = Run(plainArgs);
    ASSERT_EQ(r.code, 0) << r.err;
    r = Run(decoArgs);
    ASSERT_EQ(r.code, 0) << r.err;
    const QImage plain = Rgb32(Path("plain.png")), deco = Rgb32(Path("deco.png"));
    ASSERT_EQ(plain.size(), QSize(200, 150));
    // For a 200x150 picture this asks for at least 221x151: --size is the size of the picture
    // itself, and the margin is added to it.
    EXPECT_GT(deco.width(), plain.width() + 20);
    EXPECT_GT(deco.height(), plain.height());
    const QPoint at = Inside(deco, plain);
    // The ink count below needs a true position, so a picture not found ends the test here.
    ASSERT_NE(at, QPoint(-1, -1)) << "the picture is not there unchanged";
    // The margin has ink: the frame and ticks, the numbers, the bar.
    int ink = 0;
    // Ink is any pixel outside the picture's rectangle that is not white. The mask drops the alpha
    // byte, which would otherwise make white 0xFFFFFFFF and count it.
    for (int y = 0; y < deco.height(); ++y)
      for (int x = 0; x < deco.width(); ++x)
        if (!QRect(at, plain.size()).contains(x, y) && (deco.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
          ++ink;
    EXPECT_GT(ink, 300);
  }
}

TEST_F(CliTest, AxesAndColourBarRefuseWhatTheyCannotDraw) {
  const std::string henon =
      Write("h.spz", spz::BuildSpz(HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 80, 60, 100})));
  Result r = Run({"make", "--formula", "x'=-y-z", "--formula", "y'=x+a*y", "--formula",
                  "z'=b+z*(x-c)", "--const", "a=0.2", "--const", "b=0.2", "--const", "c=5.7",
                  "--start", "1,0,0", "--view", "3d", "--out", Path("r3.spz")});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::vector<std::string>> bad = {
      {henon, "--colorbar"},
      {henon, "--axes", "--density", "--part", "0/2"},
      {henon, "--axes", "--out", "x.ply"},
      {Path("r3.spz"), "--axes"},
  };
  for (const auto& extra : bad) {
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), extra.begin(), extra.end());
    // A case with its own --out keeps it. The others get a valid picture name, so the refusal
    // cannot be due to a missing output.
    if (std::find(extra.begin(), extra.end(), "--out") == extra.end())
      args.insert(args.end(), {"--out", "x.png"});
    r = Run(args);
    EXPECT_EQ(r.code, 2) << extra.back() << ": " << r.err;
    EXPECT_FALSE(fs::exists(Path("x.png")));
    EXPECT_FALSE(fs::exists(Path("x.ply")));
  }
}

}  // namespace
