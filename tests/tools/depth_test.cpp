// render --density --depth 16: a 16-bit PNG whose samples are the tone map's at
// 16-bit precision, against the 8-bit picture of the same run.

#include "tools/cli_fixture.h"
#include "tools/png_reader.h"

namespace {

using namespace cli;

class CliDepth : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    file_ = Write("h.spz", spz::BuildSpz(HenonFile(
                               {"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 160, 120, 1000})));
  }
  Result Density(const std::vector<std::string>& more) const {
    std::vector<std::string> args = {"render", file_, "--density", "--steps", "300000",
                                     "--orbits", "4", "--size", "160x120"};
    args.insert(args.end(), more.begin(), more.end());
    return Run(args);
  }
  std::string file_;
};

// Each channel's high byte is the 8-bit picture's within the map's own step (a
// grey map 1 level, the default's largest step between entries about 4 levels,
// half of it and the rounding), and the low bytes carry more than the 8-bit
// picture scaled up (v * 257) would.
TEST_F(CliDepth, SixteenBitsAreTheEightBitPictureAndFiner) {
  const struct {
    const char* map;
    int within;
  } cases[] = {{"grey", 1}, {"inferno", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    ASSERT_EQ(Density({"--colormap", c.map, "--out", "d8.png"}).code, 0);
    const Result r = Density({"--colormap", c.map, "--depth", "16", "--out", "d16.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    const spz::Bytes bytes = spz::ReadBytes(Path("d16.png"));
    const RawPng raw = LibpngRaw(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                            qsizetype(bytes.size())));
    EXPECT_EQ(raw.depth, 16);
    EXPECT_EQ(raw.colour, PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(raw.w, 160u);
    ASSERT_EQ(raw.rows.size(), 120u);
    const QImage eight = QImage(QString::fromStdString(Path("d8.png")))
                             .convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(eight.size(), QSize(160, 120));
    int worst = 0, finer = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160 * 3; ++x) {
        const unsigned char* s = raw.rows[size_t(y)].data() + 2 * x;
        const int v16 = int(s[0]) << 8 | s[1], v8 = eight.constScanLine(y)[x];
        worst = std::max(worst, std::abs((v16 >> 8) - v8));
        if (v16 != v8 * 257) ++finer;
      }
    EXPECT_LE(worst, c.within);
    EXPECT_GT(finer, 100);
  }
}

// --depth 8 is the picture as it always was, to the byte; what 16 bits cannot
// be is refused before anything is written.
TEST_F(CliDepth, EightIsTheDefaultAndSixteenOnlyADensitysPng) {
  ASSERT_EQ(Density({"--out", "a.png"}).code, 0);
  ASSERT_EQ(Density({"--depth", "8", "--out", "b.png"}).code, 0);
  EXPECT_EQ(spz::ReadBytes(Path("a.png")), spz::ReadBytes(Path("b.png")));
  const struct {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {
      {{"render", file_, "--depth", "16", "--out", "x.png"}, "density"},
      {{"render", file_, "--density", "--depth", "12", "--out", "x.png"}, "8 or 16"},
      {{"render", file_, "--density", "--depth", "16", "--out", "x.jpg"}, "PNG"},
      {{"render", file_, "--density", "--depth", "16", "--hash", "--out", "x.png"}, "--hash"},
      {{"render", file_, "--density", "--depth", "16", "--part", "0/2", "--out", "x.tvp"},
       "--part"},
  };
  for (const auto& c : refused) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("x.png")));
  }
}

}  // namespace
