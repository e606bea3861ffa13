// render: pictures compared with what the drawing and mapping rules give, computed
// here with plain loops; --fit, --step, the examples and the density options.

#include "tools/cli_fixture.h"
#include "tools/npy_reader.h"

#include <QRegularExpression>
#include <set>

namespace {

using namespace cli;

// --- render: the Henon map against the mapping rule -----------------------------------------

class CliHenonRender : public CliTest, public ::testing::WithParamInterface<HenonCase> {};

TEST_P(CliHenonRender, PictureIsTheMappedOrbit) {
  const HenonCase& c = GetParam();
  const std::string file = Write("henon.spz", spz::BuildSpz(HenonFile(c)));
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  const Result r = Run({"render", file, "--view", "0", "--size", size, "--out", Path("h.png")});
  ASSERT_EQ(r.code, 0) << r.err;
  ExpectRgb8Png(Path("h.png"));
  ExpectSameImage(QImage(QString::fromStdString(Path("h.png"))), HenonPicture(c));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliHenonRender,
    ::testing::Values(
        // The default 2D region: much of the attractor lies outside the window.
        HenonCase{"DefaultRegion", 594, {{0, 0}}, -0.4, 1.3, -0.5, 1.2, 640, 480, 1000},
        HenonCase{
            "FittedTwoOrbits", 594, {{0, 0}, {0.1, 0.1}}, -1.5, 1.5, -0.5, 0.5, 300, 200, 3000},
        // A reversed range mirrors the picture.
        HenonCase{"Mirrored", 594, {{0, 0}}, 1.5, -1.5, 0.5, -0.5, 200, 150, 1000},
        HenonCase{"Lines", 595, {{0, 0}, {0.1, 0.2}}, -1.5, 1.5, -0.5, 0.5, 320, 240, 200}),
    [](const ::testing::TestParamInfo<HenonCase>& info) { return std::string(info.param.name); });

// --- render: bifurcation, several views, 3D axes -------------------------------------------

TEST_F(CliTest, RenderBifurcationIsTheSweep) {
  const std::string file = Write("logistic.spz", spz::BuildSpz(LogisticFile(100, 200)));
  const Result r = Run({"render", file, "--size", "160x120", "--view", "0", "--out", "b.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  QImage expected(160, 120, QImage::Format_RGB32);
  expected.fill(Qt::white);
  const auto columns = LogisticColumns(160, 100, 200);
  for (int c = 0; c < 160; ++c)
    for (double y : columns[size_t(c)]) {
      int row = 0;
      if (Pixel(y, 0.15, 1.35, 120, row)) expected.setPixel(c, row, qRgb(255, 0, 0));
    }
  ExpectSameImage(QImage(QString::fromStdString(Path("b.png"))), expected);
}

// Without --view every view is drawn to its own "-N" file, each as if just loaded:
// the sweep of view 0 leaves its last parameter in the constant, and view 1 must
// not see it.
TEST_F(CliTest, RenderEveryViewAsJustLoaded) {
  // Loading a bifurcation view puts 0.1 into the first start coordinate; the file
  // has it there already.
  spz::Content s = spz::HenonSpec();
  s.dStart[0] = 0.1;
  s.dStart[1] = 0;
  spz::View bifu;
  bifu.wType = 0;
  bifu.wCon = 'a';
  bifu.dConMin = 1.0;
  bifu.dConMax = 1.4;
  bifu.dVarMin = -1.5;
  bifu.dVarMax = 1.5;
  bifu.dwUF = 50;
  bifu.dwNumPoints = 100;
  spz::View d2;
  d2.dConMin = -1.5;
  d2.dConMax = 1.5;
  d2.dVarMin = -0.5;
  d2.dVarMax = 0.5;
  s.views = {bifu, d2};
  const std::string file = Write("two.spz", spz::BuildSpz(s));

  Result r = Run({"render", file, "--size", "200x100"});
  ASSERT_EQ(r.code, 0) << r.err;
  ExpectRgb8Png(Path("two-0.png"));
  ExpectRgb8Png(Path("two-1.png"));
  EXPECT_FALSE(fs::exists(Path("two.png")));

  r = Run({"render", file, "--size", "200x100", "--view", "1"});  // default name: .spz -> .png
  ASSERT_EQ(r.code, 0) << r.err;
  ExpectSameImage(QImage(QString::fromStdString(Path("two-1.png"))),
                  QImage(QString::fromStdString(Path("two.png"))));
  ExpectSameImage(QImage(QString::fromStdString(Path("two.png"))),
                  HenonPicture({"", 594, {{0.1, 0}}, -1.5, 1.5, -0.5, 0.5, 200, 100, 1000}));

  r = Run({"render", file, "--size", "200x100", "--out", Path("pic.png")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(Path("pic-0.png")));
  EXPECT_TRUE(fs::exists(Path("pic-1.png")));
}

// The axes of a 3D view appear only with --axis, in black, drawn before the points.
TEST_F(CliTest, RenderAxisDrawsTheAxesOf3DViews) {
  const std::string made = Path("roessler.spz");
  Result r = Run({"make", "--formula", "x'=-y-z", "--formula", "y'=x+a*y", "--formula",
                  "z'=b+z*(x-c)", "--const", "a=0.2", "--const", "b=0.2", "--const", "c=5.7",
                  "--start", "1,0,0", "--view", "3d", "--out", made});
  ASSERT_EQ(r.code, 0) << r.err;

  ASSERT_EQ(Run({"render", made, "--out", "plain.png"}).code, 0);
  r = Run({"render", made, "--axis", "--out", "axis.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  // One view: the picture is exactly --out.
  const QImage plain =
      QImage(QString::fromStdString(Path("plain.png"))).convertToFormat(QImage::Format_RGB32);
  const QImage axis =
      QImage(QString::fromStdString(Path("axis.png"))).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(plain.size(), QSize(640, 480));
  ASSERT_EQ(axis.size(), plain.size());
  int black = 0, red = 0, other = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const QRgb p = plain.pixel(x, y) & 0xFFFFFF, a = axis.pixel(x, y) & 0xFFFFFF;
      EXPECT_NE(p, 0u) << "black without --axis";
      if (p == 0xFF0000) ++red;
      if (a == p) continue;
      if (a == 0)
        ++black;
      else if (a != 0xFFFFFF)
        ++other;  // text boxes are white
    }
  EXPECT_GT(red, 100);
  EXPECT_GT(black, 100);
  EXPECT_EQ(other, 0);
}

// --- render --fit and --step -----------------------------------------------------------------

// The Henon orbit from (0, 0) in a region that holds none of it: --fit puts the
// region on the first 1000 points, as the 2D justify dialog's fit button does.
// --fit=justify is the justify dialog's fit button.
TEST_F(CliTest, RenderFitFitsTheRegionToTheFirstThousandPoints) {
  const std::string file =
      Write("far.spz", spz::BuildSpz(HenonFile({"", 594, {{0, 0}}, 10, 11, 10, 11, 200, 150, 3000})));
  const Result r = Run({"render", file, "--size", "200x150", "--fit=justify", "--out", "fit.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  double x = 0, y = 0, xlo = INFINITY, xhi = -INFINITY, ylo = INFINITY, yhi = -INFINITY;
  for (int k = 0; k < 1000; ++k) {
    const double nx = y + 1 - 1.4 * Square(x), ny = x * 0.3;
    x = nx;
    y = ny;
    xlo = std::min(xlo, x), xhi = std::max(xhi, x), ylo = std::min(ylo, y), yhi = std::max(yhi, y);
  }
  ExpectSameImage(QImage(QString::fromStdString(Path("fit.png"))),
                  HenonPicture({"", 594, {{0, 0}}, xlo, xhi, ylo, yhi, 200, 150, 3000}));
}

// A bifurcation view whose range holds nothing: --fit takes the vertical range
// from a quick sweep, so the diagram reaches from the top rows to the bottom ones,
// less the margin of the whole-run fit (4% of 120 rows), none with --fit=justify.
TEST_F(CliTest, RenderFitOfABifurcationViewSpansItsRows) {
  spz::Content s = LogisticFile(100, 200);
  s.views[0].dVarMin = 5;
  s.views[0].dVarMax = 6;
  const std::string file = Write("far.spz", spz::BuildSpz(s));
  Result r = Run({"render", file, "--size", "160x120", "--out", "plain.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto redRows = [](const QImage& image) {
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF0000) top = std::min(top, y), bottom = std::max(bottom, y);
    return std::make_pair(top, bottom);
  };
  EXPECT_EQ(redRows(QImage(QString::fromStdString(Path("plain.png")))).second, -1);
  struct Fit {
    const char* option;
    int topMin, topMax, bottomMin, bottomMax;
  };
  // The first column settles on x = 1, three quarters up the range of the sweep
  // (about 0 to 1.33): its row tells which way up the fit left the view. --fit
  // frames y up; --fit=justify keeps the way the file had it.
  for (const bool storedUp : {false, true}) {
    s.views[0].dVarMin = storedUp ? 6 : 5;
    s.views[0].dVarMax = storedUp ? 5 : 6;
    Write("far.spz", spz::BuildSpz(s));
    for (const Fit& f : {Fit{"--fit", 3, 6, 113, 116}, Fit{"--fit=justify", 0, 2, 117, 119}}) {
      SCOPED_TRACE(std::string(f.option) + (storedUp ? " on a file y up" : " on a file y down"));
      r = Run({"render", file, "--size", "160x120", f.option, "--out", "fit.png"});
      ASSERT_EQ(r.code, 0) << r.err;
      const QImage fitted(QString::fromStdString(Path("fit.png")));
      const auto [top, bottom] = redRows(fitted);
      EXPECT_GE(top, f.topMin);
      EXPECT_LE(top, f.topMax);
      EXPECT_GE(bottom, f.bottomMin);
      EXPECT_LE(bottom, f.bottomMax);
      int first = -1;
      for (int y = 0; y < fitted.height(); ++y)
        if ((fitted.pixel(0, y) & 0xFFFFFF) == 0xFF0000) first = y;
      const bool up = storedUp || std::string(f.option) == "--fit";
      EXPECT_EQ(first >= 0 && first < 60, up) << first;
    }
  }
}

// --step is the settings' integration step: one Euler step of x'=-y, y'=x from (1, 0).
TEST_F(CliTest, StepSetsTheIntegrationStepOfAFlow) {
  const std::string file = Path("flow.spz");
  ASSERT_EQ(Run({"make", "--formula", "x'=-y", "--formula", "y'=x", "--start", "1,0", "--view",
                 "2d", "--out", file})
                .code,
            0);
  for (const auto& [step, y] : {std::pair<const char*, double>{nullptr, 0.1}, {"0.5", 0.5}, {"-2", -2}}) {
    std::vector<std::string> args = {"points", file};
    if (step) args.insert(args.end(), {"--step", step});
    const Result r = Run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto rows = Csv(r.out);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(std::strtod(rows[1][2].c_str(), nullptr), 1.0);
    EXPECT_EQ(std::strtod(rows[1][3].c_str(), nullptr), y);
  }
  for (const char* bad : {"nan", "x", "1e999"}) {
    const Result r = Run({"render", file, "--step", bad});
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_NE(r.err.find("bad step"), std::string::npos) << r.err;
  }
}

// --integrator goes wherever --step does: one step of x'=-y, y'=x from (1, 0) by
// each integrator (RK4's is the series of cos and sin to h^4), and bad names and
// tolerances refused.
TEST_F(CliTest, IntegratorSetsHowAFlowIsStepped) {
  const std::string file = Path("flow.spz");
  ASSERT_EQ(Run({"make", "--formula", "x'=-y", "--formula", "y'=x", "--start", "1,0", "--view",
                 "2d", "--points", "10", "--out", file})
                .code,
            0);
  const double h = 0.5;
  struct Case {
    const char* integrator;
    double x, y, tolerance;  // after the first step; how near
  } cases[] = {
      {"euler", 1.0, h, 0},
      {"rk4", 1 - h * h / 2 + h * h * h * h / 24, h - h * h * h / 6, 1e-15},
      {"dopri5", std::cos(h), std::sin(h), 1e-6},
  };
  for (const Case& c : cases) {
    const Result r = Run({"points", file, "--step", "0.5", "--integrator", c.integrator});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto rows = Csv(r.out);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_NEAR(std::strtod(rows[1][2].c_str(), nullptr), c.x, c.tolerance) << c.integrator;
    EXPECT_NEAR(std::strtod(rows[1][3].c_str(), nullptr), c.y, c.tolerance) << c.integrator;
  }
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"render", file, "--integrator", "rk45"},
        {"points", file, "--integrator", ""},
        {"lyapunov", file, "--integrator", "Euler"},
        {"render", file, "--integrator", "dopri5", "--tolerance", "0"},
        {"lyapunov", file, "--tolerance", "2"},
        {"search", "--kind", "flow3d", "--integrator", "rk5", "--out", "s"},
        {"make", "--formula", "x'=-y", "--integrator", "x", "--out", "m.spz"}}) {
    const Result r = Run(bad);
    EXPECT_EQ(r.code, 2) << bad[3] << ": " << r.err;
    EXPECT_TRUE(r.err.find("bad integrator") != std::string::npos ||
                r.err.find("bad tolerance") != std::string::npos)
        << r.err;
  }
}

// --section and --record: a flow's crossings of a plane, listed and drawn, its
// bifurcation view of recorded maxima; what does not fit is refused.
TEST_F(CliTest, SectionsAndRecordsOfFlows) {
  const std::string lorenz = Path("lorenz.spz"), rossler = Path("rossler.spz"), map = Path("m.spz");
  ASSERT_EQ(Run({"make", "--formula", "x'=s*(y-x)", "--formula", "y'=x*(r-z)-y", "--formula",
                 "z'=x*y-b*z", "--const", "s=10", "--const", "r=28", "--const", "b=2.6666667",
                 "--start", "-9.2,-9.2,27.9", "--view", "2d", "--coor", "0,1", "--points", "5000",
                 "--region", "-25,25,-30,30", "--view", "3d", "--out", lorenz})
                .code,
            0);
  ASSERT_EQ(Run({"make", "--formula", "x'=-y-z", "--formula", "y'=x+a*y", "--formula",
                 "z'=b+z*(x-c)", "--const", "a=0.2", "--const", "b=0.2", "--start", "1,1,0",
                 "--view", "bifurcation", "--con", "c", "--region", "2,6,0,12", "--uf", "20000",
                 "--points", "20000", "--out", rossler})
                .code,
            0);
  ASSERT_EQ(Run({"make", "--formula", "x=y", "--formula", "y=x", "--view", "2d", "--out", map}).code, 0);
  const std::vector<std::string> rk4 = {"--integrator", "rk4", "--step", "0.01"};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), rk4.begin(), rk4.end());
    return args;
  };
  // Upward crossings of z = 27: every one on the plane, about one a time unit.
  Result r = Run(with({"points", lorenz, "--section", "z=27,up"}));
  ASSERT_EQ(r.code, 0) << r.err;
  auto rows = Csv(r.out);
  ASSERT_GT(rows.size(), 20u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"crossing", "orbit", "c0", "c1", "c2"}));
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i][4], "27") << i;
  const size_t upward = rows.size() - 1;
  r = Run(with({"points", lorenz, "--section", "z=27"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NEAR(double(Csv(r.out).size() - 1), 2.0 * double(upward), 2.0);
  // Drawn: a few hundred pixels, in the 2D and the 3D view.
  for (const char* view : {"0", "1"}) {
    r = Run(with({"render", lorenz, "--view", view, "--section", "z=27", "--size", "100x100",
                  "--fit", "--out", "s.png"}));
    ASSERT_EQ(r.code, 0) << r.err;
    const QImage image(QString::fromStdString(Path("s.png")));
    int marked = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) marked += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(marked, 10) << view;
    EXPECT_LT(marked, 2000) << view;
  }
  // As a density: the crossings counted, toned on the colour map's background.
  r = Run(with({"render", lorenz, "--view", "0", "--section", "z=27", "--density", "--steps",
                "200000", "--size", "100x100", "--out", "d.png"}));
  ASSERT_EQ(r.code, 0) << r.err;
  {
    const QImage image(QString::fromStdString(Path("d.png")));
    const QRgb background = image.pixel(0, 0);
    int lit = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) lit += image.pixel(x, y) != background;
    EXPECT_GT(lit, 10);
    EXPECT_LT(lit, 3000);
  }
  // Supersampled: a pixel sums its cells, and at 2 and 4 cells a pixel those sums
  // are exactly the counts of one cell a pixel, so the pictures are the same.
  for (const char* view : {"0", "1"}) {
    spz::Bytes first;
    for (const char* ss : {"1", "2", "4"}) {
      r = Run(with({"render", lorenz, "--view", view, "--section", "z=27", "--density", "--steps",
                    "100000", "--size", "60x50", "--supersample", ss, "--out", "ss.png"}));
      ASSERT_EQ(r.code, 0) << r.err;
      const spz::Bytes bytes = spz::ReadBytes(Path("ss.png"));
      if (first.empty()) first = bytes;
      EXPECT_EQ(bytes, first) << "view " << view << ", supersampling " << ss;
    }
  }
  // Rossler's maxima: column 10 (c = 2.4) one value, the chaos at the right many.
  r = Run(with({"points", rossler, "--record", "maxima", "--size", "40x30"}));
  ASSERT_EQ(r.code, 0) << r.err;
  rows = Csv(r.out);
  std::vector<std::set<std::string>> perColumn(40);
  for (size_t i = 1; i < rows.size(); ++i)
    perColumn[size_t(std::stoi(rows[i][0]))].insert(rows[i][2].substr(0, 6));
  EXPECT_EQ(perColumn[4].size(), 1u);
  EXPECT_GT(perColumn[39].size(), 10u);
  r = Run(with({"render", rossler, "--record", "section:y=0,down", "--size", "40x30", "--out", "b.png"}));
  EXPECT_EQ(r.code, 0) << r.err;
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } refusals[] = {
      {{"points", map, "--section", "x=0"}, 1, "for flows"},
      {{"render", rossler, "--section", "x=0"}, 1, "a bifurcation view takes --record"},
      {{"points", lorenz, "--record", "maxima"}, 1, "--record is for a bifurcation view"},
      {{"points", lorenz, "--section", "x=0"}, 1, "on the 2D view's axes"},
      {{"points", lorenz, "--section", "w=0"}, 1, "no coordinate"},
      {{"points", lorenz, "--section", "z=27,left"}, 1, "no direction"},
      {{"render", rossler, "--record", "minima"}, 2, "bad record"},
      {{"render", rossler, "--record", "maxima", "--density"}, 2, "not with --density"},
  };
  for (const auto& c : refusals) {
    r = Run(with(c.args));
    EXPECT_EQ(r.code, c.code) << c.args[3] << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// --- examples and density pictures ------------------------------------------------------

// Every example opens and draws something: its views as they draw, and the
// density of each 2D and 3D view; classics.for holds the examples' formulas.
TEST_F(CliTest, EveryExampleDrawsAPicture) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(TARVOL_EXAMPLES))
    if (e.path().extension() == ".spz") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 12u);
  const auto countNot = [](const QImage& image, QRgb background) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) != background;
    return n;
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const QJsonObject info = Info(file);
    const QJsonArray views = info["views"].toArray();
    ASSERT_GE(views.size(), 1);
    // A flow is drawn as its name says: "Lorenz (rk4 0.01)".
    std::vector<std::string> flow;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\((euler|rk4|dopri5) ([0-9.e-]+)\\)$"))
            .match(info["name"].toString());
    if (info["formulas"].toArray()[0].toString().contains(QLatin1Char('\''))) {
      ASSERT_TRUE(m.hasMatch()) << "a flow's name says how to step it";
      flow = {"--integrator", m.captured(1).toStdString(), "--step", m.captured(2).toStdString()};
    }
    auto with = [&](std::vector<std::string> args) {
      args.insert(args.end(), flow.begin(), flow.end());
      return args;
    };
    for (qsizetype k = 0; k < views.size(); ++k) {
      const std::string view = std::to_string(k);
      Result r = Run(with({"render", file, "--view", view, "--size", "160x120", "--out", "v.png"}));
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_GT(countNot(QImage(QString::fromStdString(Path("v.png"))), 0xFFFFFF), 160) << view;
      if (views[k].toObject()["type"].toString() == "bifurcation") continue;
      r = Run(with({"render", file, "--view", view, "--size", "160x120", "--density", "--steps",
                    "200000", "--background", "white", "--out", "d.png"}));
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_GT(countNot(QImage(QString::fromStdString(Path("d.png"))), 0xFFFFFF), 160) << view;
    }
  }
  const QJsonArray formulas = Info(std::string(TARVOL_EXAMPLES) + "/classics.for")["formulas"].toArray();
  EXPECT_EQ(formulas.size(), 27);
}

// The density options: given without --density, or out of range, they are usage
// errors that write nothing.
TEST_F(CliTest, DensityOptionsAreChecked) {
  const std::string file =
      Write("h.spz", spz::BuildSpz(HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 80, 60, 1000})));
  const std::vector<std::vector<std::string>> bad = {
      {"--steps", "1000"},
      {"--density", "--steps", "0"},
      {"--density", "--colormap", "jet"},
      {"--density", "--supersample", "5"},
      {"--density", "--gamma", "0"},
      {"--density", "--background", "nocolour"},
      {"--density", "--orbits", "0"},
      {"--density", "--orbits", "4097"},
      {"--density", "--axis"},
      {"--splat", "line"},
      {"--counts", "c.npy"},
      {"--density", "--counts", "c.npy", "--part", "0/2"},
      {"--density", "--splat", "ribbon"},
      {"--fit=wide"},
  };
  for (const auto& extra : bad) {
    std::vector<std::string> args = {"render", file, "--size", "80x60", "--out", "x.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = Run(args);
    EXPECT_EQ(r.code, 2) << extra.back() << ": " << r.err;
    EXPECT_FALSE(fs::exists(Path("x.png")));
  }
  const Result r = Run({"render", file, "--size", "80x60", "--density", "--steps", "30000",
                        "--colormap", "grey", "--supersample", "2", "--out", "x.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  const QImage image(QString::fromStdString(Path("x.png")));
  ASSERT_EQ(image.size(), QSize(80, 60));
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0u);  // grey's first entry: black
}

// --color-by: what it cannot colour is a usage error with its reason, writing
// nothing; density is the plain picture to the byte; another quantity keeps the
// plain picture's empty pixels (the background) and colours the others.
TEST_F(CliTest, ColourByIsCheckedAndKeepsThePlainPicturesPixels) {
  const std::string file =
      Write("h.spz", spz::BuildSpz(HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 80, 60, 1000})));
  const struct {
    std::vector<std::string> extra;
    const char* says;
  } bad[] = {
      {{"--color-by", "speed", "--out", "x.png"}, "--color-by needs --density"},
      {{"--density", "--color-by", "velocity", "--out", "x.png"}, "bad --color-by 'velocity'"},
      {{"--density", "--color-by", "q", "--out", "x.png"}, "no variable 'q' in this system (x, y)"},
      {{"--density", "--color-by", "age", "--part", "0/2", "--out", "x.tvp"}, "not with --part"},
      {{"--density", "--color-by", "age", "--depth", "16", "--out", "x.png"}, "not with --depth 16"},
  };
  for (const auto& b : bad) {
    std::vector<std::string> args = {"render", file, "--size", "80x60"};
    args.insert(args.end(), b.extra.begin(), b.extra.end());
    const Result r = Run(args);
    EXPECT_EQ(r.code, 2) << b.says << ": " << r.err;
    EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("x.png")));
    EXPECT_FALSE(fs::exists(Path("x.tvp")));
  }
  auto render = [&](std::vector<std::string> extra, const char* out) {
    std::vector<std::string> args = {"render", file, "--size", "80x60", "--density", "--steps",
                                     "30000", "--background", "#0000ff", "--out", out};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return QImage(QString::fromStdString(Path(out)));
  };
  const QImage plain = render({}, "plain.png");
  EXPECT_EQ(render({"--color-by", "density"}, "density.png"), plain);
  for (const char* by : {"speed", "direction", "age", "x", "y"}) {
    SCOPED_TRACE(by);
    const QImage coloured = render({"--color-by", by}, "by.png");
    ASSERT_EQ(coloured.size(), plain.size());
    int hit = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x) {
        const bool empty = (plain.pixel(x, y) & 0xffffff) == 0x0000ff;
        EXPECT_EQ((coloured.pixel(x, y) & 0xffffff) == 0x0000ff, empty) << x << ", " << y;
        hit += !empty;
      }
    EXPECT_GT(hit, 100);
  }
  // Its colour bar is of the hues, beside the picture.
  EXPECT_GT(render({"--color-by", "direction", "--colorbar"}, "bar.png").width(), 80);
}

// --counts writes the raw counts as numpy loads them: shape rows x columns of
// cells, unsigned 64-bit; they add up to the steps of a point run that stays in
// the picture, and to the picture itself where a pixel was hit.
TEST_F(CliTest, DensityCountsAreANumpyArray) {
  const std::string file =
      Write("h.spz", spz::BuildSpz(HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 80, 60, 1000})));
  for (int supersample : {1, 2}) {
    SCOPED_TRACE(supersample);
    const Result r = Run({"render", file, "--size", "80x60", "--density", "--steps", "30000",
                          "--supersample", std::to_string(supersample), "--colormap", "grey",
                          "--counts", "c.npy", "--out", "x.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    Npy npy;
    std::string why;
    ASSERT_TRUE(ReadNpy(spz::ReadBytes(Path("c.npy")), npy, why)) << why;
    ASSERT_EQ(npy.descr, "<u8");
    EXPECT_FALSE(npy.fortran);
    const size_t s = size_t(supersample);
    ASSERT_EQ(npy.shape, (std::vector<size_t>{60 * s, 80 * s}));
    uint64_t sum = 0;
    for (uint64_t v : npy.words) sum += v;
    EXPECT_EQ(sum, 30000u);
    // A pixel is lit where its cells were hit: grey's black is nothing.
    const QImage image(QString::fromStdString(Path("x.png")));
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x) {
        uint64_t hits = 0;
        for (size_t dy = 0; dy < s; ++dy)
          for (size_t dx = 0; dx < s; ++dx) hits += npy.words[(size_t(y) * s + dy) * 80 * s + size_t(x) * s + dx];
        ASSERT_EQ(hits > 0, (image.pixel(x, y) & 0xffffff) != 0) << x << "," << y;
      }
  }
}

// --splat line-time weighs every step the same: the counts of a run that stays
// in the picture come to 256 a step exactly, whatever each segment's length.
TEST_F(CliTest, TimeWeightedLinesCountOneUnitAStep) {
  const std::string file =
      Write("h.spz", spz::BuildSpz(HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 80, 60, 1000})));
  const Result r = Run({"render", file, "--size", "80x60", "--density", "--steps", "30000",
                        "--splat", "line-time", "--counts", "c.npy", "--out", "x.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  Npy npy;
  std::string why;
  ASSERT_TRUE(ReadNpy(spz::ReadBytes(Path("c.npy")), npy, why)) << why;
  uint64_t sum = 0;
  for (uint64_t v : npy.words) sum += v;
  EXPECT_EQ(sum, 30000u * 256u);
}

// Pictures at sizes the options accept may need more memory than a machine has:
// a refusal that names the picture (exit 1), never an abort. The tool runs
// under an address-space limit of its own (ulimit -v) on two threads.
TEST_F(CliTest, MemoryShortForAPictureIsARefusal) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not live under ulimit -v";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not live under ulimit -v";
#endif
#endif
  Write("h.spz", spz::BuildSpz(HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 80, 60, 1000})));
  ASSERT_EQ(Run({"make", "--formula", "x=x*(1+k*(1-x))*(1-m*x)", "--const", "m=0", "--view",
                 "bifurcation", "--points", "20", "--uf", "10", "--out", "lm.spz"})
                .code,
            0);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      // 2^28 cells, the most a density run counts: a gigabyte for each worker.
      {{"render", "h.spz", "--density", "--size", "8192x8192", "--supersample", "2", "--steps",
        "1000", "--out", "x.png"},
       "cannot make a picture of 8192x8192 pixels"},
      {{"render", "h.spz", "--density", "--size", "8192x8192", "--supersample", "2", "--steps",
        "1000", "--part", "0/2", "--out", "x.tvp"},
       "cannot make a picture of 8192x8192 pixels"},
      {{"render", "--lyapunov-map", "lm.spz", "--con2", "m", "--range2", "0,0.3", "--size",
        "30000x30000", "--out", "x.png"},
       "cannot make a picture of 30000x30000 pixels"},
  };
  for (const auto& c : cases) {
    const Result r = RunShell("ulimit -v 1200000 && TARVOL_THREADS=2 ", c.args, "");
    EXPECT_EQ(r.code, 1) << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path(c.args.back())));
  }
  // Beyond the cells a run counts at all: the limit is named.
  const Result r = Run({"render", "h.spz", "--density", "--size", "5000x5000", "--supersample",
                        "4", "--out", "x.png"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("5000x5000 pixels at supersampling 4 are 400000000 cells, at most 268435456"),
            std::string::npos)
      << r.err;
}

}  // namespace

namespace {

// Lines of a text file.
std::vector<std::string> TextLines(const std::string& path) {
  const spz::Bytes b = spz::ReadBytes(path);
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t c : b)
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += char(c);
    }
  return lines;
}

}  // namespace

// --out .obj / .ply: a 3D view's orbit as one polyline through every point, as
// the points command gives them; a 2D view and a picture's options are refused.
TEST_F(CliTest, OrbitsOfA3DViewAsPolylines) {
  const std::string made = Path("roessler.spz");
  Result r = Run({"make", "--formula", "x'=-y-z", "--formula", "y'=x+a*y", "--formula",
                  "z'=b+z*(x-c)", "--const", "a=0.2", "--const", "b=0.2", "--const", "c=5.7",
                  "--start", "1,0,0", "--view", "3d", "--points", "500", "--out", made});
  ASSERT_EQ(r.code, 0) << r.err;
  const Result points = Run({"points", made});
  ASSERT_EQ(points.code, 0) << points.err;
  const auto rows = Csv(points.out);
  ASSERT_EQ(rows.size(), 501u);

  ASSERT_EQ(Run({"render", made, "--out", "o.obj"}).code, 0);
  size_t vertices = 0;
  std::vector<std::string> polylines;
  for (const std::string& l : TextLines(Path("o.obj"))) {
    if (l.rfind("v ", 0) == 0) {
      ++vertices;
      double x, y, z;
      ASSERT_EQ(std::sscanf(l.c_str(), "v %lf %lf %lf", &x, &y, &z), 3) << l;
      EXPECT_EQ(x, std::strtod(rows[vertices][2].c_str(), nullptr)) << vertices;
      EXPECT_EQ(z, std::strtod(rows[vertices][4].c_str(), nullptr)) << vertices;
    }
    if (l.rfind("l ", 0) == 0) polylines.push_back(l);
  }
  EXPECT_EQ(vertices, 500u);
  ASSERT_EQ(polylines.size(), 1u);
  EXPECT_EQ(polylines[0].rfind("l 1 2 3 ", 0), 0u);
  EXPECT_EQ(polylines[0].substr(polylines[0].size() - 8), " 499 500");

  ASSERT_EQ(Run({"render", made, "--out", "o.PLY"}).code, 0);
  const std::vector<std::string> ply = TextLines(Path("o.PLY"));
  ASSERT_GT(ply.size(), 12u);
  EXPECT_EQ(ply[0], "ply");
  EXPECT_EQ(ply[1], "format ascii 1.0");
  const auto end = std::find(ply.begin(), ply.end(), "end_header");
  ASSERT_NE(end, ply.end());
  EXPECT_NE(std::find(ply.begin(), end, "element vertex 500"), end);
  EXPECT_NE(std::find(ply.begin(), end, "element edge 499"), end);
  EXPECT_EQ(size_t(ply.end() - end - 1), 500u + 499u);
  EXPECT_EQ(ply.back(), "498 499");

  const std::string flat = Write("h.spz", spz::BuildSpz(HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 80, 60, 100})));
  EXPECT_EQ(Run({"render", flat, "--out", "h.obj"}).code, 1);
  EXPECT_EQ(Run({"render", made, "--density", "--out", "d.obj"}).code, 2);
  EXPECT_FALSE(fs::exists(Path("h.obj")));
  EXPECT_FALSE(fs::exists(Path("d.obj")));
}
