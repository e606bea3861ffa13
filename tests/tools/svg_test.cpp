// render --out x.svg: the file parsed with an XML reader, its groups and their
// paths' marks against orbits whose places are known by hand.

#include "tools/cli_fixture.h"

#include <QXmlStreamReader>

namespace {

using namespace cli;

// A subpath of a path: its vertices in pixels, and whether it is a dot (a
// zero-length stroke, "h0") or closed ("Z").
struct Subpath {
  std::vector<std::pair<double, double>> at;
  bool dot = false, closed = false;
};
struct SvgGroup {
  std::string id, stroke;
  int paths = 0;
  std::vector<Subpath> subpaths;
};
struct SvgFile {
  bool ok = false;
  std::string error;
  double width = 0, height = 0;
  std::vector<SvgGroup> groups;
};

// The path data the tool writes: M, h0, Z and numbers (implicit lines).
std::vector<Subpath> ParsePath(const std::string& d) {
  std::vector<Subpath> out;
  std::vector<double> numbers;
  const auto flush = [&] {
    for (size_t i = 0; i + 1 < numbers.size(); i += 2)
      out.back().at.emplace_back(numbers[i], numbers[i + 1]);
    numbers.clear();
  };
  for (size_t i = 0; i < d.size();) {
    const char c = d[i];
    if (c == 'M') {
      if (!out.empty()) flush();
      out.emplace_back();
      ++i;
    } else if (c == 'h') {
      flush();
      char* end = nullptr;
      const double len = std::strtod(d.c_str() + i + 1, &end);
      EXPECT_EQ(len, 0);
      out.back().dot = true;
      i = size_t(end - d.c_str());
    } else if (c == 'Z') {
      flush();
      out.back().closed = true;
      ++i;
    } else if (c == ' ') {
      ++i;
    } else {
      char* end = nullptr;
      numbers.push_back(std::strtod(d.c_str() + i, &end));
      EXPECT_NE(end, d.c_str() + i) << "at " << i << " of " << d;
      if (end == d.c_str() + i) return out;
      i = size_t(end - d.c_str());
    }
  }
  if (!out.empty()) flush();
  return out;
}

SvgFile ReadSvg(const std::string& path) {
  SvgFile f;
  QXmlStreamReader xml(QByteArray::fromStdString(ReadText(path)));
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto attr = [&](const char* name) {
      return xml.attributes().value(QLatin1String(name)).toString().toStdString();
    };
    if (xml.name() == QLatin1String("svg")) {
      f.width = std::stod(attr("width"));
      f.height = std::stod(attr("height"));
    } else if (xml.name() == QLatin1String("g")) {
      f.groups.push_back({attr("id"), attr("stroke"), 0, {}});
    } else if (xml.name() == QLatin1String("path") && !f.groups.empty()) {
      ++f.groups.back().paths;
      for (Subpath& s : ParsePath(attr("d"))) f.groups.back().subpaths.push_back(s);
    }
  }
  f.ok = !xml.hasError();
  f.error = xml.errorString().toStdString();
  return f;
}

struct ExpectedGroup {
  const char* id;
  const char* stroke;
  std::vector<std::pair<double, double>> at;  // each dot, or the vertices of one subpath
  bool dots = true, closed = false;
};

struct SvgCase {
  const char* name;
  std::vector<std::string> make;  // after make, before --out
  const char* size;
  std::vector<ExpectedGroup> groups;
};
void PrintTo(const SvgCase& c, std::ostream* os) { *os << c.name; }

class CliSvg : public CliTest, public ::testing::WithParamInterface<SvgCase> {};

TEST_P(CliSvg, GroupsAndMarksAreTheOrbitsAtTheirPlaces) {
  const SvgCase& c = GetParam();
  std::vector<std::string> make = {"make"};
  make.insert(make.end(), c.make.begin(), c.make.end());
  make.insert(make.end(), {"--out", Path("a.spz")});
  Result r = Run(make);
  ASSERT_EQ(r.code, 0) << r.err;
  r = Run({"render", Path("a.spz"), "--size", c.size, "--out", "a.svg"});
  ASSERT_EQ(r.code, 0) << r.err;
  const SvgFile f = ReadSvg(Path("a.svg"));
  ASSERT_TRUE(f.ok) << f.error;
  ASSERT_EQ(f.groups.size(), c.groups.size());
  for (size_t k = 0; k < c.groups.size(); ++k) {
    const ExpectedGroup& e = c.groups[k];
    const SvgGroup& g = f.groups[k];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(g.id, e.id);
    EXPECT_EQ(g.stroke, e.stroke);
    EXPECT_EQ(g.paths, 1);
    std::vector<std::pair<double, double>> at;
    for (const Subpath& s : g.subpaths) {
      EXPECT_EQ(s.dot, e.dots);
      EXPECT_EQ(s.closed, e.closed);
      if (e.dots) {
        EXPECT_EQ(s.at.size(), 1u);
      }
      at.insert(at.end(), s.at.begin(), s.at.end());
    }
    if (!e.dots) {
      EXPECT_EQ(g.subpaths.size(), 1u);
    }
    ASSERT_EQ(at.size(), e.at.size());
    for (size_t i = 0; i < at.size(); ++i) {
      EXPECT_NEAR(at[i].first, e.at[i].first, 0.005) << i;
      EXPECT_NEAR(at[i].second, e.at[i].second, 0.005) << i;
    }
  }
}

// Column k of a sweep of x=r*x*(1-x) over r from 1.5 to 2.5 on 100 columns, y up
// from 0 to 1 on 50 rows: the fixed point 1 - 1/r at row 50 / r, once.
std::vector<std::pair<double, double>> LogisticFixedPoints() {
  std::vector<std::pair<double, double>> at;
  for (int k = 0; k < 100; ++k) at.emplace_back(k, 50 / (1.5 + k / 100.0));
  return at;
}

// x=1-x takes 0.25 to 0.75 and back; over the region 0..1 (y up) on 200x100
// pixels, x = 0.25 lies at 50 px and y = 0.5 at row 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliSvg,
    ::testing::Values(
        SvgCase{"PointsOnePlaceOnce",
                {"--formula", "x=1-x", "--formula", "y=y", "--start", "0.25,0.5", "--start",
                 "0.1,0.2", "--view", "2d", "--points", "9", "--region", "0,1,0,1"},
                "200x100",
                {{"orbit-0", "#ff0000", {{150, 50}, {50, 50}}},
                 {"orbit-1", "#00ff00", {{180, 80}, {20, 80}}}}},
        SvgCase{"LinesThroughEveryStep",
                {"--formula", "x=1-x", "--formula", "y=y", "--start", "0.25,0.5", "--view", "2d",
                 "--mode", "lines", "--points", "4", "--region", "0,1,0,1"},
                "200x100",
                {{"orbit-0", "#ff0000", {{150, 50}, {50, 50}, {150, 50}, {50, 50}}, false}}},
        SvgCase{"LastPolygonClosed",
                {"--formula", "x=x", "--formula", "y=y", "--start", "0.1,0.1", "--start",
                 "0.9,0.1", "--start", "0.5,0.9", "--view", "2d", "--mode", "polygons",
                 "--points", "3", "--region", "0,1,0,1"},
                "100x100",
                {{"polygon", "#ff0000", {{10, 90}, {90, 90}, {50, 10}}, false, true}}},
        SvgCase{"SweepInRed",
                {"--formula", "x=r*x*(1-x)", "--const", "r=2", "--start", "0.3", "--view",
                 "bifurcation", "--points", "20", "--uf", "300", "--region", "1.5,2.5,0,1"},
                "100x50",
                {{"sweep", "#ff0000", LogisticFixedPoints()}}}),
    [](const ::testing::TestParamInfo<SvgCase>& info) { return std::string(info.param.name); });

// A 3D view's dots lie where its picture draws them: within a pixel of the
// truncated projection.
TEST_F(CliTest, SvgDotsOfA3DViewLieOnThePicturesPixels) {
  Result r = Run({"make", "--formula", "x=x", "--formula", "y=y", "--formula", "z=z", "--start",
                  "0.5,0.2,-0.3", "--start", "-0.4,0.6,0.1", "--start", "0.1,-0.7,0.8", "--view",
                  "3d", "--turn", "20,30,0", "--points", "2", "--out", Path("c.spz")});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(Run({"render", Path("c.spz"), "--size", "120x90", "--out", "c.svg"}).code, 0);
  ASSERT_EQ(Run({"render", Path("c.spz"), "--size", "120x90", "--out", "c.png"}).code, 0);
  const SvgFile f = ReadSvg(Path("c.svg"));
  ASSERT_TRUE(f.ok) << f.error;
  ASSERT_EQ(f.groups.size(), 3u);
  const QImage png(QString::fromStdString(Path("c.png")));
  const QRgb colours[3] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  for (size_t k = 0; k < 3; ++k) {
    ASSERT_EQ(f.groups[k].subpaths.size(), 1u);
    const auto [x, y] = f.groups[k].subpaths[0].at.at(0);
    int near = 0;
    for (int py = 0; py < png.height(); ++py)
      for (int px = 0; px < png.width(); ++px)
        if ((png.pixel(px, py) & 0xffffff) == (colours[k] & 0xffffff)) {
          EXPECT_LE(std::fabs(px + 0.5 - x), 1.5) << k;
          EXPECT_LE(std::fabs(py + 0.5 - y), 1.5) << k;
          ++near;
        }
    EXPECT_EQ(near, 1) << k;
  }
}

// What an SVG cannot be is refused before anything is written.
TEST_F(CliTest, SvgRefusesWhatIsNoDrawing) {
  Result r = Run({"make", "--formula", "x=y+1-1.4*x^2", "--formula", "y=0.3*x", "--start",
                  "0,0", "--view", "2d", "--view", "3d", "--mode", "cube", "--out", Path("h.spz")});
  ASSERT_EQ(r.code, 0) << r.err;
  const struct {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"--view", "0", "--density"}, 2},
      {{"--view", "0", "--part", "0/2"}, 2},
      {{"--view", "0", "--hash"}, 2},
      {{"--view", "1"}, 1},  // a cube draws no orbits
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"render", Path("h.spz"), "--out", "x.svg"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    r = Run(args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << ": " << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(fs::exists(Path("x.svg"))) << c.args[0];
  }
  // One vertex more than a file holds: a line that zigzags between the top and the
  // bottom row, each vertex a new one.
  r = Run({"make", "--formula", "x=x+1", "--formula", "y=1-y", "--view", "2d", "--mode", "lines",
           "--points", "4194305", "--region", "0,5000000,0,1", "--out", Path("big.spz")});
  ASSERT_EQ(r.code, 0) << r.err;
  r = Run({"render", Path("big.spz"), "--out", "x.svg"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("more than 4194304 points; nothing written"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("x.svg")));
}

}  // namespace
