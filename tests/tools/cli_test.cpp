// Runs the built tarvol-cli on files made by the test and checks what it prints,
// writes and returns. Pictures and points are compared with what the drawing and
// mapping rules give, computed here with plain loops.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/spz_builder.h"
#include "tools/cli_run.h"
#include "view/dc.h"

namespace {

namespace fs = std::filesystem;

using cli::Quote;
using cli::ReadText;
using cli::Result;

// Polls until done() holds. The bound is reached only by a hung tool, never by a
// slow machine.
bool WaitUntil(const std::function<bool()>& done) {
  // The bound is 120 * 1000000 / 5000 = 24000 polls, so a condition that stays false holds the
  // test for at least two minutes of sleeping. The product 120000000 still fits an int, which is
  // why the division can come last.
  constexpr int kPollMicroseconds = 5000, kPolls = 120 * 1000000 / kPollMicroseconds;
  for (int i = 0; i < kPolls; ++i) {
    if (done()) return true;
    usleep(kPollMicroseconds);
  }
  // One more look after the last sleep, so that a condition which became true during that sleep
  // still counts. The caller gets false only when this last look fails too, and decides itself
  // whether that is fatal.
  return done();
}

// Whether process pid runs `program` and has its own Ctrl+C handler in place,
// unblocked: from then on a SIGINT asks it to stop instead of killing it.
bool CatchesSigint(pid_t pid, const std::string& program) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  // Between fork and exec the child is still the test binary, with whatever signal setup that has,
  // so the exe link must name the tool before its signal masks mean anything. The error_code
  // overloads keep a process that has already gone from throwing here: its link reads as an empty
  // path, which differs from the program's.
  if (fs::read_symlink(proc + "/exe", ec) != fs::canonical(program, ec)) return false;
  std::ifstream status(proc + "/status");
  // The kernel prints these masks in hexadecimal with signal n at bit n - 1. SIGINT is 2, so the
  // bit is 1 << 1 = 0x2, and a mask of 0000000000000002 means that SIGINT alone is caught.
  const uint64_t bit = uint64_t(1) << (SIGINT - 1);
  bool caught = false, blocked = false;
  for (std::string line; std::getline(status, line);) {
    // The seven characters of the label are cut off, and stoull skips the tab that follows them.
    // The masked number becomes a bool: any bit left over reads as true.
    if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16) & bit;
    if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16) & bit;
  }
  // A status file that could not be read leaves both flags false, so the answer is no and
  // WaitUntil goes on polling.
  return caught && !blocked;
}

// x^2 as a formula computes it: an integral power is multiplied out at extended
// precision and stored as a double.
double Square(double x) {
  // Where long double is wider than double, the product is rounded twice, and the last bit can
  // differ from that of a plain x * x. The tests compare orbits number for number, and the Henon
  // map magnifies small differences from step to step, so a plain double product here could make a
  // long orbit drift away from the tool's.
  return double(static_cast<long double>(x) * static_cast<long double>(x));
}

// The mapping of one axis: trunc(size * ((v - lo) / (hi - lo))); false when there
// is no pixel inside the window.
bool Pixel(double v, double lo, double hi, int size, int& pix) {
  // Since the range is divided out with its sign, a reversed range mirrors without a special case.
  // With size 200, lo = 1.5 and hi = -1.5, the value 0.75 gives 200 * (-0.75 / -3) = 50, while 1.5
  // itself gives 0.
  const double f = double(size) * ((v - lo) / (hi - lo));
  // This must come before the conversion to int, which is undefined for NaN, infinity and values
  // that do not fit. The bounds let through just the values whose truncation lies in
  // -32768..32767. An empty range (lo == hi) divides by zero and is turned away here, with pix
  // left as it was.
  if (!std::isfinite(f) || f <= -32769.0 || f >= 32768.0) return false;
  pix = int(std::trunc(f));
  // Truncation goes toward zero, so f = -0.4 becomes pixel 0 and counts as inside, although the
  // value lies a little before lo. At the other end v == hi gives f == size and is outside. pix
  // has been written even when the result is false, so callers look at the result first.
  return pix >= 0 && pix < size;
}

// Each test gets its own folder from ToolTest, and the tool is started after a cd into it. A
// relative name in the arguments therefore means a file in that folder, while the test process,
// which has not changed directory, has to reach the same file through Path().
class CliTest : public cli::ToolTest {
 protected:
  // Returns the absolute path, which works both as an argument to the tool and for the test's own
  // reads. The check is an EXPECT because the ASSERT macros return without a value and so cannot
  // stand in a function that returns a string.
  std::string Write(const std::string& name, const spz::Bytes& bytes) const {
    const std::string p = Path(name);
    EXPECT_TRUE(spz::WriteBytes(p, bytes));
    return p;
  }

  // Runs the tool's own info command and parses its standard output. A failed run or bad JSON is
  // reported but does not stop the caller: it goes on with an empty object, whose look-ups give
  // defaults, so the first failure in the log is the one to read.
  QJsonObject Info(const std::string& file) const {
    const Result r = Run({"info", file});
    EXPECT_EQ(r.code, 0) << r.err;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out;
    EXPECT_TRUE(doc.isObject()) << r.out;
    return doc.object();
  }
};

// The picture of a file is 8-bit RGB: IHDR's bit depth 8 and colour type 2.
void ExpectRgb8Png(const std::string& path) {
  const spz::Bytes b = spz::ReadBytes(path);
  // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length, its 4-byte name
  // and two 4-byte numbers for width and height. 8 + 4 + 4 + 8 = 24 puts the bit depth at byte 24
  // and the colour type at 25. The length check keeps these reads inside the buffer. As an ASSERT
  // in a helper it leaves only the helper; the calling test goes on.
  ASSERT_GT(b.size(), 26u) << path;
  EXPECT_EQ(b[1], 'P');
  EXPECT_EQ(b[24], 8) << "bit depth";
  EXPECT_EQ(b[25], 2) << "colour type";
}

// The whole picture, pixel by pixel; reports the first differences.
void ExpectSameImage(const QImage& actual, const QImage& expected) {
  // A picture that could not be loaded is a null image, so an absent or broken file is reported
  // here. The size check after it is needed as well, since the loops run over the expected size
  // and read both images.
  ASSERT_FALSE(actual.isNull());
  ASSERT_EQ(actual.size(), expected.size());
  // The picture read from disk may come in another pixel format than the one built in memory. Both
  // are brought to 32 bits, and the comparison masks off the top byte, which carries no colour.
  const QImage a = actual.convertToFormat(QImage::Format_RGB32);
  const QImage e = expected.convertToFormat(QImage::Format_RGB32);
  // Counts every differing pixel but prints only the first five. The order inside the condition
  // matters: the counter goes up only once a difference is found, and past five the message is
  // skipped while the counting continues, so the last check shows the full number.
  int wrong = 0;
  for (int y = 0; y < e.height(); ++y)
    for (int x = 0; x < e.width(); ++x)
      if ((a.pixel(x, y) & 0xFFFFFF) != (e.pixel(x, y) & 0xFFFFFF) && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << (a.pixel(x, y) & 0xFFFFFF)
                      << " expected " << (e.pixel(x, y) & 0xFFFFFF);
  EXPECT_EQ(wrong, 0);
}

// --- render: the Henon map against the mapping rule -----------------------------------------

struct HenonCase {
  // Becomes part of the test's name where the case is a parameter, and googletest accepts only
  // letters, digits and underscores there, each name once per suite. Cases built just to make a
  // file or a picture leave it empty.
  const char* name;
  // 594 draws points. HenonPicture treats any other value as lines, so a case with a further mode
  // would need a new branch there.
  uint16_t mode;
  // One start per orbit. There must be at least one, because HenonFile stores the count minus one,
  // and at most two, because HenonPicture has two colours.
  std::vector<std::array<double, 2>> starts;
  // conMin is at the left edge and varMin at the top row, conMax and varMax at the right and the
  // bottom. A minimum may be larger than its maximum, which mirrors the picture.
  double conMin, conMax, varMin, varMax;
  int width, height;
  // Steps per orbit, not in total: two orbits with 300 points make 600 points.
  uint32_t points;
};

spz::Content HenonFile(const HenonCase& c) {
  spz::Content s = spz::HenonSpec();  // x=y+1-a*x^2, y=x*b, a = 1.4, b = 0.3
  // The file stores the index of the last start, not their number: two orbits give 1. An empty
  // list would wrap round to 65535.
  s.wNumStart = uint16_t(c.starts.size() - 1);
  for (size_t p = 0; p < c.starts.size(); ++p) {
    // Start points lie one after another with ten coordinates reserved for each, whatever the
    // dimension. The second orbit's x is therefore at index 10 and its y at 11; the other eight
    // keep what the spec had.
    s.dStart[p * 10] = c.starts[p][0];
    s.dStart[p * 10 + 1] = c.starts[p][1];
  }
  spz::View v;
  // View types as these tests use them: 0 is a bifurcation, 1 a 2D and 2 a 3D view. The width and
  // height of the case do not go into the file; they reach the tool through --size.
  v.wType = 1;
  v.dConMin = c.conMin;
  v.dConMax = c.conMax;
  v.dVarMin = c.varMin;
  v.dVarMax = c.varMax;
  // A 2D view sweeps no constant. The bifurcation files put the letter of theirs here.
  v.wCon = 0;
  v.dwNumPoints = c.points;
  v.wMode = c.mode;
  s.views.push_back(v);
  s.wActWindow = 0;
  return s;
}

// What the 2D run draws: each step of each orbit in turn, a point in its orbit's
// colour (Points) or a line from the orbit's last pixel (Lines, not at step 0).
QImage HenonPicture(const HenonCase& c) {
  // Works out the expected picture without the tool's own code for the orbit and the mapping:
  // iterate, map with Pixel, draw. Orbits are interleaved step by step, and the order shows in the
  // result, since a later orbit paints over an earlier one where they share a pixel.
  QImage image(c.width, c.height, QImage::Format_RGB32);
  image.fill(Qt::white);
  // Indexed by the number of the orbit, so a third start would read past the end.
  const QRgb colour[2] = {qRgb(255, 0, 0), qRgb(0, 255, 0)};
  std::vector<std::array<double, 2>> p = c.starts;
  std::vector<std::array<int, 2>> last(p.size());
  for (uint32_t k = 0; k < c.points; ++k)
    for (size_t s = 0; s < p.size(); ++s) {
      // Both old coordinates are copied first because the new y needs the x from before the step.
      // From (0, 0) the orbit goes to (1, 0) and then to (-0.4, 0.3). The start itself is not
      // drawn; step 0 is the first image of it.
      const double x = p[s][0], y = p[s][1];
      p[s] = {y + 1 - 1.4 * Square(x), x * 0.3};
      int kpix = 0, ypix = 0;
      const bool inX = Pixel(p[s][0], c.conMin, c.conMax, c.width, kpix);
      const bool inY = Pixel(p[s][1], c.varMin, c.varMax, c.height, ypix);
      const bool inside = inX && inY;
      // In point mode a point outside the window is left out, yet the orbit has already moved on,
      // so it can come back into view at a later step.
      if (c.mode == 594) {
        if (inside) image.setPixel(kpix, ypix, colour[s]);
        continue;
      }
      // Outside the window Pixel gives no usable coordinate to draw a line to, and this model does
      // not clip lines. A case that leaves its region is reported as a badly chosen case instead
      // of being compared with a wrong picture.
      if (!inside) {
        ADD_FAILURE() << "a Lines case needs a region that holds the whole orbit";
        return image;
      }
      // At step 0 there is no earlier pixel, and last[s] still holds zeros, so a line would run
      // from the corner. Keeping one last pixel per orbit stops the interleaved orbits from being
      // joined to each other.
      if (k != 0)
        RasterLine(last[s][0], last[s][1], kpix, ypix, [&](int px, int py) {
          if (image.valid(px, py)) image.setPixel(px, py, colour[s]);
        });
      last[s] = {kpix, ypix};
    }
  return image;
}

// googletest looks this up through the type's namespace, so it has to stay beside HenonCase.
// Without it a failing case would be shown as raw bytes instead of by name.
void PrintTo(const HenonCase& c, std::ostream* os) { *os << c.name; }

class CliHenonRender : public CliTest, public ::testing::WithParamInterface<HenonCase> {};

// The same HenonCase feeds both sides: HenonFile turns it into the input and HenonPicture into the
// expected image, and every pixel has to agree. The format check comes first, because
// ExpectSameImage converts both pictures and would not notice another bit depth.
TEST_P(CliHenonRender, PictureIsTheMappedOrbit) {
  const HenonCase& c = GetParam();
  const std::string file = Write("henon.spz", spz::BuildSpz(HenonFile(c)));
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  const Result r = Run({"render", file, "--view", "0", "--size", size, "--out", Path("h.png")});
  ASSERT_EQ(r.code, 0) << r.err;
  ExpectRgb8Png(Path("h.png"));
  ExpectSameImage(QImage(QString::fromStdString(Path("h.png"))), HenonPicture(c));
}

// The first case traced for one point: step 0 lands on (1, 0), so its column is 640 * (1.4 / 1.7)
// = 527 and its row 480 * (0.5 / 1.7) = 141. The Lines case needs a region that holds both orbits
// whole; the point cases do not. The function at the end turns the name field into the test's
// name.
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

// The logistic map x=x*(1+k*(1-x)) over the default bifurcation region.
spz::Content LogisticFile(uint32_t uf, uint32_t points) {
  spz::Content s;
  s.formel[0] = "x=x*(1+k*(1-x))";
  s.wDimension = 1;
  // The view sweeps k, so this stored value is not what the columns are computed with;
  // LogisticColumns does not use it.
  s.Constant('k', 2.0);
  s.Variable('x');
  s.dStart[0] = 0.1;
  spz::View v;
  v.wType = 0;
  v.dConMin = 1.9;
  v.dConMax = 3.0;
  v.dVarMin = 0.15;
  v.dVarMax = 1.35;
  // The swept constant is stored as its letter and has to be one that the formula uses.
  v.wCon = 'k';
  // Steps dropped at the head of each column, before the first value is drawn, so that the orbit
  // has time to settle.
  v.dwUF = uf;
  v.dwNumPoints = points;
  s.views.push_back(v);
  s.wActWindow = 0;
  return s;
}

// Column c: the constant at ((kmax - kmin) / width) * c + kmin, from x = 0.1,
// uf steps dropped, the next `points` values drawn in red.
std::vector<std::vector<double>> LogisticColumns(int width, uint32_t uf, uint32_t points) {
  std::vector<std::vector<double>> columns(static_cast<size_t>(width));
  for (int c = 0; c < width; ++c) {
    // Written in the order of operations that the comparison in
    // PointsOfABifurcationViewAreItsColumns uses, which asks for equal doubles; rearranging it
    // could change the last bit. Four columns give k = 1.9, 2.175, 2.45 and 2.725: the upper end
    // 3.0 is not reached.
    const double k = ((3.0 - 1.9) / double(width)) * c + 1.9;
    // Each column starts afresh; nothing is carried over from its left neighbour. That is what
    // lets a column be checked on its own.
    double x = 0.1;
    for (uint32_t n = 0; n < uf; ++n) x = x * (1 + k * (1 - x));
    for (uint32_t n = 0; n < points; ++n) {
      // The step comes before the value is stored, so with uf = 7 the first stored value is the
      // eighth iterate.
      x = x * (1 + k * (1 - x));
      columns[size_t(c)].push_back(x);
    }
  }
  return columns;
}

TEST_F(CliTest, RenderBifurcationIsTheSweep) {
  const std::string file = Write("logistic.spz", spz::BuildSpz(LogisticFile(100, 200)));
  // The bare name b.png ends up in the test's folder because the tool runs there; the test reads
  // it back through Path().
  const Result r = Run({"render", file, "--size", "160x120", "--view", "0", "--out", "b.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  QImage expected(160, 120, QImage::Format_RGB32);
  expected.fill(Qt::white);
  const auto columns = LogisticColumns(160, 100, 200);
  // LogisticColumns gives values, and Pixel turns each into a row of its column. Values beyond the
  // vertical range are skipped. Repeated hits on one pixel do not matter, since every point has
  // the same red.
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
  // The sweep ends at the last of 200 columns, a = 0.4 / 200 * 199 + 1.0 = 1.398, while the file
  // stores 1.4. Were that value left behind in the constant, view 1 would draw a slightly
  // different orbit and the pixel comparison below would fail.
  bifu.dConMin = 1.0;
  bifu.dConMax = 1.4;
  bifu.dVarMin = -1.5;
  bifu.dVarMax = 1.5;
  bifu.dwUF = 50;
  bifu.dwNumPoints = 100;
  spz::View d2;
  // Only the region is set here. The picture this view is compared with further down assumes mode
  // 594 and 1000 points, so those must stay the defaults of a View.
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
  // Two independent checks: drawing view 1 after view 0 gives the same as drawing it alone, and
  // both equal the computed orbit from (0.1, 0). The first by itself would also pass if both runs
  // were wrong in the same way.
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

  // The picture without axes is the baseline; the one with --axis is compared with it pixel by
  // pixel, so everything else in the two command lines has to stay equal.
  ASSERT_EQ(Run({"render", made, "--out", "plain.png"}).code, 0);
  r = Run({"render", made, "--axis", "--out", "axis.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  // One view: the picture is exactly --out.
  const QImage plain =
      QImage(QString::fromStdString(Path("plain.png"))).convertToFormat(QImage::Format_RGB32);
  const QImage axis =
      QImage(QString::fromStdString(Path("axis.png"))).convertToFormat(QImage::Format_RGB32);
  // No --size was given, so this also pins down the default of 640x480, on which the loop bounds
  // below rely.
  ASSERT_EQ(plain.size(), QSize(640, 480));
  ASSERT_EQ(axis.size(), plain.size());
  int black = 0, red = 0, other = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // The baseline must hold no black at all. Only then does a black pixel in the second picture
      // prove that an axis or its label drew it.
      const QRgb p = plain.pixel(x, y) & 0xFFFFFF, a = axis.pixel(x, y) & 0xFFFFFF;
      EXPECT_NE(p, 0u) << "black without --axis";
      if (p == 0xFF0000) ++red;
      // Pixels that did not change are passed over. A changed one may be black, from a line or a
      // letter, or white, where a label's box covers a point; any other colour would mean that the
      // run itself was drawn differently.
      if (a == p) continue;
      if (a == 0)
        ++black;
      else if (a != 0xFFFFFF)
        ++other;  // text boxes are white
    }
  // Lower limits, so that the test cannot pass on empty pictures: the run must be visible, and so
  // must the axes.
  EXPECT_GT(red, 100);
  EXPECT_GT(black, 100);
  EXPECT_EQ(other, 0);
}

// --- points ---------------------------------------------------------------------------------

std::vector<std::vector<std::string>> Csv(const std::string& text) {
  // Plain splitting at commas, with no quoting. A comma at the end of a line adds no empty cell,
  // and an empty line gives a row without cells, so callers check a row's length before they index
  // it where that could matter.
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream l(line);
    std::string cell;
    while (std::getline(l, cell, ',')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

TEST_F(CliTest, PointsOfA2DViewFollowTheOrbitsInRunOrder) {
  const HenonCase c{"", 594, {{0, 0}, {0.5, -0.25}}, -1.5, 1.5, -0.5, 0.5, 100, 100, 300};
  const std::string file = Write("henon.spz", spz::BuildSpz(HenonFile(c)));
  const Result r = Run({"points", file});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto rows = Csv(r.out);
  // One header line and a row for each step of each orbit: 1 + 2 * 300 = 601.
  ASSERT_EQ(rows.size(), 1u + 2 * 300);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"step", "orbit", "c0", "c1"}));
  std::vector<std::array<double, 2>> p = c.starts;
  size_t row = 1;
  // The step is the outer loop and the orbit the inner one, so step k of orbit s is in row 1 + 2 *
  // k + s: step 3 of orbit 1 is row 8.
  for (uint32_t k = 0; k < 300; ++k)
    for (size_t s = 0; s < 2; ++s, ++row) {
      const double x = p[s][0], y = p[s][1];
      p[s] = {y + 1 - 1.4 * Square(x), x * 0.3};
      ASSERT_EQ(rows[row].size(), 4u);
      EXPECT_EQ(rows[row][0], std::to_string(k));
      EXPECT_EQ(rows[row][1], std::to_string(s));
      // Compared for equality, so the printed text has to carry enough digits to read back as the
      // same double. These two are ASSERTs because after one wrong value the rest of the orbit
      // would be wrong as well and flood the log.
      ASSERT_EQ(std::strtod(rows[row][2].c_str(), nullptr), p[s][0]) << "row " << row;
      ASSERT_EQ(std::strtod(rows[row][3].c_str(), nullptr), p[s][1]) << "row " << row;
    }
}

TEST_F(CliTest, PointsOfABifurcationViewAreItsColumns) {
  const std::string file = Write("logistic.spz", spz::BuildSpz(LogisticFile(7, 5)));
  const Result r = Run({"points", file, "--size", "4x3", "--view", "0"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto rows = Csv(r.out);
  // The width of --size decides how many columns there are: 4 columns of 5 values and the header
  // make 21 lines. The height of 3 has no part in the count.
  ASSERT_EQ(rows.size(), 1u + 4 * 5);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"column", "k", "value"}));
  const auto columns = LogisticColumns(4, 7, 5);
  for (size_t c = 0, row = 1; c < 4; ++c)
    for (size_t k = 0; k < 5; ++k, ++row) {
      EXPECT_EQ(rows[row][0], std::to_string(c));
      // k is the swept constant's value in the column, the same in all its rows.
      EXPECT_EQ(std::strtod(rows[row][1].c_str(), nullptr), ((3.0 - 1.9) / 4.0) * double(c) + 1.9)
          << rows[row][1];
      // Row 1 + 5 * c + k holds value k of column c, again as exactly the same double.
      EXPECT_EQ(std::strtod(rows[row][2].c_str(), nullptr), columns[c][k]);
    }
}

// --- make and info --------------------------------------------------------------------------

std::vector<double> Numbers(const QJsonValue& v) {
  // A value that is not a number reads as 0 and something that is no array gives an empty list. A
  // null can therefore hide behind an expected 0, and tests that care about null ask isNull()
  // instead.
  std::vector<double> out;
  for (const QJsonValue& x : v.toArray()) out.push_back(x.toDouble());
  return out;
}

TEST_F(CliTest, MakeThenInfoGivesTheAttractorBack) {
  const std::string file = Path("made.spz");
  const Result r =
      Run({"make",      "--formula", "y=x*b",   "--formula", "x = y+1-a*x^2", "--const", "a=1.4",
           "--const",   "b=0.3",     "--start", "0.5,0.25",  "--start",       "-1,2e-3", "--name",
           "Henon map", "--view",    "2d",      "--view",    "bifurcation",   "--out",   file});
  ASSERT_EQ(r.code, 0) << r.err;
  // The size is a fixed part of 3106 bytes and 58 bytes per view, so the two views here make 3222.
  // A change of the file layout shows up in this line first.
  EXPECT_EQ(spz::ReadBytes(file).size(), 3106u + 2 * 58);

  const QJsonObject o = Info(file);
  EXPECT_EQ(o["name"].toString(), "Henon map");
  EXPECT_EQ(o["dimension"].toInt(), 2);
  // Sorted as the attractor dialog sorts them, blanks removed: x is coordinate 0.
  EXPECT_EQ(o["formulas"].toArray(), (QJsonArray{"x=y+1-a*x^2", "y=x*b"}));
  // Letters with a formula of their own are the variables. a and b stand only on the right-hand
  // side and so come out as constants.
  EXPECT_EQ(o["variables"].toArray(), (QJsonArray{"x", "y"}));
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
  // The list has three places whatever the type of the view. A 2D view uses two of them, and the
  // third stays 0.
  EXPECT_EQ(Numbers(v0["coor"]), (std::vector<double>{0, 1, 0}));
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
  EXPECT_EQ(v1["con"].toString(), "a");
  EXPECT_EQ(v1["uf"].toInt(), 100);
  EXPECT_EQ(v1["region"]["conMin"].toDouble(), 1.9);
  EXPECT_EQ(v1["region"]["conMax"].toDouble(), 3.0);
  EXPECT_EQ(v1["region"]["varMin"].toDouble(), 1.35);
  EXPECT_EQ(v1["region"]["varMax"].toDouble(), 0.15);
  EXPECT_EQ(v1["yUp"], QJsonValue(true));
}

TEST_F(CliTest, MakeWithoutStartsLetsABifurcationViewSetItsStart) {
  const std::string file = Path("m.spz");
  const Result r = Run({"make", "--formula", "x=x*(1+k*(1-x))", "--view", "bifurcation", "--view",
                        "3d", "--out", file});
  ASSERT_EQ(r.code, 0) << r.err;
  const QJsonObject o = Info(file);
  EXPECT_EQ(o["name"].toString(), "Attractor: 0");
  // Start values are 0 unless given. Here the bifurcation view, added without any --start, has put
  // 0.1 into the first coordinate. One formula means one coordinate per start point.
  EXPECT_EQ(Numbers(o["starts"].toArray()[0]), (std::vector<double>{0.1}));
  const QJsonObject three = o["views"].toArray()[1].toObject()["three"].toObject();
  // Two matrices of 4 by 4, three translations, three angles and a zoom: this checks only the
  // shape of the stored 3D context, not its numbers.
  EXPECT_EQ(three["matrix"].toArray().size(), 16);
  EXPECT_EQ(three["pmatrix"].toArray().size(), 16);
  EXPECT_EQ(three["trans"].toArray().size(), 3);
  EXPECT_EQ(three["angles"].toArray().size(), 3);
  EXPECT_TRUE(three["zoom"].isDouble());
}

TEST_F(CliTest, InfoShowsAStored3DContextAndNonFiniteAsNull) {
  spz::Content s = spz::HenonSpec();
  s.Constant('a', std::nan(""));
  s.name = "q\"\\\x01\xe9";  // a quote, a backslash, a control and a Latin-1 byte
  spz::View v;
  v.wType = 2;
  // Every value is half its own index, so a number in the output tells which slot it came from: 0
  // to 15 are matrix, 16 to 31 pmatrix, 32 to 34 trans, 35 zoom and 36 to 38 angles. The zoom of
  // 17.5 below, for example, is slot 35.
  for (size_t k = 0; k < 39; ++k) v.three[k] = 0.5 * double(k);
  // JSON has no way to write infinity or NaN. Slot 0 stands for the one and the constant a for the
  // other, and both must be null while the output stays parseable.
  v.three[0] = INFINITY;
  s.views.push_back(v);
  const std::string file = Write("three.spz", spz::BuildSpz(s));
  const Result r = Run({"info", file});
  ASSERT_EQ(r.code, 0) << r.err;
  QJsonParseError error{};
  const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out;
  EXPECT_TRUE(o["constants"]["a"].isNull());
  // The name is stored byte by byte as Latin-1. The last byte must come back as the one character
  // U+00E9, and the quote, the backslash and the control character must survive JSON's escaping.
  EXPECT_EQ(o["name"].toString(), QString::fromLatin1("q\"\\\x01\xe9"));
  const QJsonObject three = o["views"][0]["three"].toObject();
  EXPECT_TRUE(three["matrix"][0].isNull());
  EXPECT_EQ(three["matrix"][15].toDouble(), 7.5);
  EXPECT_EQ(three["pmatrix"][0].toDouble(), 8.0);
  EXPECT_EQ(Numbers(three["trans"]), (std::vector<double>{16, 16.5, 17}));
  EXPECT_EQ(three["zoom"].toDouble(), 17.5);
  EXPECT_EQ(Numbers(three["angles"]), (std::vector<double>{18, 18.5, 19}));
}

TEST_F(CliTest, InfoOfFormulaFiles) {
  struct Case {
    const char* magic;
    spz::Bytes bytes;
  };
  // The empty record in the middle is expected to vanish from the list, not to end it: the formula
  // after it still appears. Both file formats must give the same two formulas.
  const std::vector<std::string> records = {"x=a", "", "y'=b*x"};
  for (const Case& c :
       {Case{"WINFOR", spz::BuildFor(records)}, Case{"TRVFOR", spz::BuildOldFor(records)}}) {
    const std::string file = Write("f.for", c.bytes);
    const QJsonObject o = Info(file);
    EXPECT_EQ(o["format"].toString(), c.magic);
    EXPECT_EQ(o["formulas"].toArray(), (QJsonArray{"x=a", "y'=b*x"}));
  }
  // One letter off a known signature is enough to be refused.
  const Result r = Run({"info", Write("bad.for", spz::BuildFor(records, "WINFOX"))});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("does not contain TRV formulas"), std::string::npos) << r.err;
}

struct MakeError {
  // Without the leading "make" and the --out option, which the test adds around them.
  std::vector<std::string> args;
  // The cases use two codes: 2 for a command line that cannot be accepted, such as a malformed
  // value or a limit exceeded, and 1 where the formulas, the constants or the view do not go
  // together.
  int code;
  const char* message;  // a part of stderr
};

void PrintTo(const MakeError& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << " ";
}

class CliMakeErrors : public CliTest, public ::testing::WithParamInterface<MakeError> {};

TEST_P(CliMakeErrors, RefusesAndWritesNothing) {
  std::vector<std::string> args = {"make"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  // Naming an output file in every case makes the last check mean something: the refusal must come
  // before anything is written.
  args.insert(args.end(), {"--out", Path("x.spz")});
  const Result r = Run(args);
  EXPECT_EQ(r.code, GetParam().code) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("x.spz")));
}

// Gives the formulas a=x, b=x, c=x and so on, two command-line words for each. x itself has no
// formula and is therefore a constant. The letters are counted up from 'a', so n must stay below
// 24, where the list would reach x.
std::vector<std::string> ManyFormulas(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i)
    v.insert(v.end(), {"--formula", std::string(1, char('a' + i)) + "=x"});
  return v;
}

// Several cases sit just past a limit: 11 formulas where 10 are allowed, 9 starts of 8, 6 views of
// 5, a name of 20 characters where 19 fit, and 4294967296 points, one more than 32 bits hold.
// MakeAcceptsTenFormulasAndEightStarts covers the allowed side of the first, second and fourth.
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

TEST_F(CliTest, MakeNeedsAnOutputFile) {
  const Result r = Run({"make", "--formula", "x=a*x"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--out"), std::string::npos) << r.err;
}

TEST_F(CliTest, MakeAcceptsTenFormulasAndEightStarts) {
  std::vector<std::string> args = {"make"};
  const std::vector<std::string> f = ManyFormulas(10);
  args.insert(args.end(), f.begin(), f.end());
  // The starts differ in their last coordinate only, which is the number of the start. Reading
  // start 7 back with a 7 at its end shows that neither the order nor the ten-coordinate spacing
  // has slipped.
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

// --- check ----------------------------------------------------------------------------------

TEST_F(CliTest, CheckPrintsAVerdictPerFormula) {
  Result r = Run({"check", "x=y+1-a*x^2", "x'=-y-z"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "ok: x=y+1-a*x^2\nok: x'=-y-z\n");
  EXPECT_EQ(r.err, "");
  // Refusals go to stderr with the reason and a caret under the character where
  // parsing stopped, counted in the text as given; stdout keeps the "ok:" lines.
  r = Run({"check", "x=sin(x)", "x = a * * b", "X=a", "", "x=(a", "x=a\x01" "b",
           "x=" + std::string(126, 'a')});
  // One refusal is enough for status 1, but it does not stop the run: the formulas after it are
  // still judged, and the accepted one is still printed.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "ok: x=sin(x)\n");
  // Positions count from 1, and the text is indented by two blanks. In "x = a * * b" the second
  // star is character 9, so the caret follows 2 + 8 = 10 blanks. The long formula has 2 + 126 =
  // 128 characters and is refused at the first one past 127. A control character is shown escaped,
  // yet still counts as one.
  EXPECT_EQ(r.err,
            "tarvol-cli: not a formula: unexpected '*' at character 9\n"
            "  x = a * * b\n"
            "          ^\n"
            "tarvol-cli: not a formula: unexpected 'X' at character 1\n"
            "  X=a\n"
            "  ^\n"
            "tarvol-cli: not a formula: empty\n"
            "  \n"
            "  ^\n"
            "tarvol-cli: not a formula: unexpected end of the formula\n"
            "  x=(a\n"
            "      ^\n"
            "tarvol-cli: not a formula: unexpected '\\x01' at character 4\n"
            "  x=a\\x01b\n"
            "     ^\n"
            "tarvol-cli: not a formula: longer than 127 characters\n"
            "  x=" + std::string(126, 'a') + "\n"
            "  " + std::string(127, ' ') + "^\n");
  // A word before "(" that is no function is named as one, with the functions there are.
  r = Run({"check", "x=cbrt(x)", "x = a + sinc (x)"});
  // The blank between the word and its bracket does not hide that a function was meant, and the
  // caret points at the word's first letter: in "x = a + sinc (x)" that is character 9.
  EXPECT_EQ(r.code, 1);
  const std::string functions =
      "sin, cos, tan, cot, exp, pow, log, ln, abs, sqrt, atan, asin, acos, sinh, cosh, tanh, "
      "floor, sign, min, max, mod, atan2";
  EXPECT_EQ(r.err,
            "tarvol-cli: not a formula: unknown function 'cbrt' at character 3 (the functions "
            "are " + functions + ")\n"
            "  x=cbrt(x)\n"
            "    ^\n"
            "tarvol-cli: not a formula: unknown function 'sinc' at character 9 (the functions "
            "are " + functions + ")\n"
            "  x = a + sinc (x)\n"
            "             ^\n");
  // No formula at all is a usage error and gives 2, unlike an empty formula, which is refused like
  // any other bad one and gives 1.
  r = Run({"check"});
  EXPECT_EQ(r.code, 2);
}

// --- bad files and bad usage ----------------------------------------------------------------

struct BadRun {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the good file, "#" for the bad one
  // Written to bad.spz in every case, even where the arguments do not mention it. An empty value
  // makes an empty file, which is what the case "Empty" is about.
  spz::Bytes bad;
  int code;
  // A part of the expected stderr, not the whole text.
  const char* message;
};

// A small valid file with one 2D view of ten points, for tests that need some good input and do
// not care about the picture.
spz::Bytes Henon2D() {
  return spz::BuildSpz(HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 10, 10, 10}));
}

spz::Bytes Truncated() {
  spz::Bytes b = Henon2D();
  // The cut has to fall inside the fixed part of the file, which the test of make puts at 3106
  // bytes, so it is the specification itself that breaks off and not just a view.
  b.resize(2000);
  return b;
}

// The spec it starts from has no views. With an accepted signature this is a readable file with
// nothing to draw, which the case "NoViewAtAll" depends on.
spz::Bytes WithMagic(const char* magic) {
  spz::Content s = spz::HenonSpec();
  s.magic = magic;
  return spz::BuildSpz(s);
}

void PrintTo(const BadRun& c, std::ostream* os) { *os << c.name; }

class CliBadRuns : public CliTest, public ::testing::WithParamInterface<BadRun> {};

TEST_P(CliBadRuns, ExitWithAMessage) {
  const BadRun& c = GetParam();
  const std::string good = Write("good.spz", Henon2D());
  const std::string bad = Write("bad.spz", c.bad);
  std::vector<std::string> args;
  // The placeholders are replaced only where they are a whole argument; every other word goes
  // through unchanged.
  for (const std::string& a : c.args) args.push_back(a == "@" ? good : a == "#" ? bad : a);
  const Result r = Run(args);
  EXPECT_EQ(r.code, c.code) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // Even the usage text has to go to stderr: whatever reads the tool's output through a pipe must
  // get nothing when the run fails.
  EXPECT_TRUE(r.out.empty()) << r.out;
}

// Besides wrong files and wrong options, some cases fix a limit or a choice of status. A side of
// 32768 is the first size refused; the interrupted sweep further down runs at 32767. A view number
// that the file does not have gives 1, since only the file can tell, while -1 can be refused from
// the command line and gives 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadRuns,
    ::testing::Values(
        BadRun{"MissingFile", {"render", "nothere.spz"}, {}, 1, "nothere.spz"},
        BadRun{"MissingFileInfo", {"info", "nothere.spz"}, {}, 1, "nothere.spz"},
        BadRun{"MissingFilePoints", {"points", "nothere.spz"}, {}, 1, "nothere.spz"},
        BadRun{"ForeignFile",
               {"render", "#"},
               {'h', 'e', 'l', 'l', 'o', '\n'},
               1,
               "Not a specification file!"},
        BadRun{"OldFormat", {"info", "#"}, WithMagic("TRVSPZ"), 1, "Old TRV format"},
        BadRun{"Damaged", {"points", "#"}, Truncated(), 1, "bad.spz: Not a specification file!"},
        BadRun{"DamagedRender", {"render", "#"}, Truncated(), 1,
               "bad.spz: Not a specification file!"},
        BadRun{"Empty", {"info", "#"}, {}, 1, "bad.spz: Not a specification file!"},
        BadRun{"NoSuchView", {"render", "@", "--view", "1"}, {}, 1, "no view 1 in"},
        BadRun{"NoSuchViewPoints", {"points", "@", "--view", "7"}, {}, 1, "no view 7 in"},
        BadRun{"NoViewAtAll", {"render", "#"}, WithMagic("WINSPZ"), 1, "no view"},
        BadRun{"BadViewNumber", {"render", "@", "--view", "-1"}, {}, 2, "view"},
        BadRun{"ZeroSize", {"render", "@", "--size", "0x0"}, {}, 2, "bad size"},
        BadRun{"OneNumberSize", {"render", "@", "--size", "10"}, {}, 2, "bad size"},
        BadRun{"HugeSize", {"points", "@", "--size", "32768x10"}, {}, 2, "bad size"},
        BadRun{"WordSize", {"render", "@", "--size", "axb"}, {}, 2, "bad size"},
        BadRun{"UnknownCommand", {"paint", "@"}, {}, 2, "unknown command"},
        BadRun{"NoCommand", {}, {}, 2, "Usage"},
        BadRun{"UnknownOption", {"render", "@", "--colour"}, {}, 2, "unknown option"},
        BadRun{"MissingValue", {"render", "@", "--out"}, {}, 2, "needs a value"},
        BadRun{"MissingFileArgument", {"points"}, {}, 2, "missing argument"},
        BadRun{"TwoFiles", {"info", "@", "@"}, {}, 2, "unexpected argument"},
        BadRun{"FlagWithValue", {"render", "@", "--axis=1"}, {}, 2, "takes no value"},
        BadRun{"UnknownPictureFormat",
               {"render", "@", "--out", "x.svg"},
               {},
               2,
               "unknown picture format of 'x.svg' (the formats are png, jpg (jpeg), bmp, ppm)"},
        BadRun{"UnknownMapPictureFormat",
               {"render", "@", "--lyapunov-map", "--con2", "b", "--range2", "0,1", "--out",
                "x.svg"},
               {},
               2,
               "unknown picture format of 'x.svg'"},
        BadRun{"PictureNamedAsSpecification", {"render", "@", "--out", "x.spz"}, {}, 2,
               "unknown picture format"},
        BadRun{"SingleDashWord", {"info", "-dash.spz"}, {}, 2, "unknown option '-dash.spz'\n"},
        BadRun{"UnwritablePicture",
               {"render", "@", "--out", "/nonexistent-dir/x.png"},
               {},
               1,
               "tarvol-cli: /nonexistent-dir/x.png: cannot write"},
        BadRun{"UnwritableSpecification",
               {"make", "--formula", "x=a*x", "--out", "/nonexistent-dir/x.spz"},
               {},
               1,
               "save"}),
    [](const ::testing::TestParamInfo<BadRun>& info) { return std::string(info.param.name); });

// Names go into messages with their control characters escaped, so that a crafted
// name puts no escape sequence on the terminal; other UTF-8 stays as it is.
TEST_F(CliTest, MessagesShowControlCharactersInNamesEscaped) {
  // In one of these names the literal is split after \x9b because a hexadecimal escape swallows
  // every hex digit that follows, and the next character is a 2. The cases cover plain control
  // bytes, one encoded as two UTF-8 bytes, a byte that is not valid UTF-8, and an accented letter
  // that must stay readable.
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"info", "\x1b]0;owned\x07\x1b[31mred.spz"}, "tarvol-cli: \\x1b]0;owned\\x07\\x1b[31mred.spz: "},
      {{"render", "tab\there.spz"}, "tarvol-cli: tab\\there.spz: "},
      {{"points", "C1\xc2\x9b" "2J.spz"}, "tarvol-cli: C1\\xc2\\x9b2J.spz: "},
      {{"info", "bad\xff.spz"}, "tarvol-cli: bad\\xff.spz: "},
      {{"info", "H\xc3\xa9non.spz"}, "tarvol-cli: H\xc3\xa9non.spz: "},
      {{"paint\x1b[2J"}, "tarvol-cli: unknown command 'paint\\x1b[2J'"},
      {{"info", "--\x1b[2J"}, "unknown option '--\\x1b[2J'"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    // Finding the escaped form is not enough, since the raw bytes might be printed a second time
    // elsewhere in the message. Neither ESC nor BEL may occur anywhere in it.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
  }
  // A file whose name begins with "-" is no option; the message says how to name it.
  Write("-dash.spz", Henon2D());
  Result r = Run({"info", "-dash.spz"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("unknown option '-dash.spz' (for the file of that name: tarvol-cli info "
                       "-- -dash.spz)"),
            std::string::npos)
      << r.err;
  // Everything after "--" is an operand, so the same name is now read as a file.
  r = Run({"info", "--", "-dash.spz"});
  EXPECT_EQ(r.code, 0) << r.err;
}

// --- output that never destroys anything -----------------------------------------------------

bool IsSymlink(const std::string& path) {
  std::error_code ec;
  // symlink_status looks at the link itself; status would follow it and report the target, and a
  // link would never be recognised. A path that does not exist gives false.
  return fs::is_symlink(fs::symlink_status(path, ec));
}

// The first bytes each format starts with.
struct FormatCase {
  const char* out;  // --out
  // The files that must exist afterwards, in sorted order, because they are compared with a sorted
  // listing of the folder.
  std::vector<const char*> files;
  std::string magic;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.out; }

const std::string kPng = "\x89PNG";

class CliRenderFormats : public CliTest, public ::testing::WithParamInterface<FormatCase> {};

// One view: exactly --out. Several: "-N" before the extension of the file name.
// The format follows the extension, PNG when Qt writes no such format.
TEST_P(CliRenderFormats, NameAndFormatFollowOut) {
  const FormatCase& c = GetParam();
  spz::Content one = HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 10, 10, 100});
  spz::Content two = one;
  // The second view is a copy of the first. Only the number of views matters here, since it
  // decides whether names get a "-N".
  two.views.push_back(two.views[0]);
  // A folder with a dot in its name: for "dir.d/pic" the number has to go after "pic" and must not
  // be put before the ".d" of the folder.
  fs::create_directory(Path("dir.d"));
  const std::string file = Write("in.spz", spz::BuildSpz(c.files.size() > 1 ? two : one));
  const Result r = Run({"render", file, "--size", "40x30", "--out", c.out});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* f : c.files) {
    SCOPED_TRACE(f);
    const spz::Bytes b = spz::ReadBytes(Path(f));
    ASSERT_GE(b.size(), c.magic.size());
    EXPECT_EQ(std::string(b.begin(), b.begin() + long(c.magic.size())), c.magic);
    EXPECT_EQ(QImage(QString::fromStdString(Path(f))).size(), QSize(40, 30));
  }
  // PNG is left out because the reference itself is read from a PNG, which keeps every pixel. The
  // same Qt then encodes that picture again in the format under test, and the two results have to
  // match byte for byte.
  if (c.magic != kPng && c.files.size() == 1) {
    // The bytes Qt's writer makes of the picture's 8-bit RGB copy (which the
    // 32-bit picture is written without).
    ASSERT_EQ(Run({"render", file, "--size", "40x30", "--out", Path("same.png")}).code, 0);
    const QImage rgb =
        QImage(QString::fromStdString(Path("same.png"))).convertToFormat(QImage::Format_RGB888);
    QByteArray expected;
    QBuffer buffer(&expected);
    buffer.open(QIODevice::WriteOnly);
    // Gives "JPG" for a.JPG; lower case and "jpeg" to "jpg" follow in the next line. substr(1)
    // would throw on a name without an extension, but the single-file cases without one are
    // written as PNG and do not get here.
    const std::string ext = fs::path(c.files[0]).extension().string().substr(1);
    QImageWriter writer(&buffer, QByteArray::fromStdString(ext).toLower().replace("jpeg", "jpg"));
    ASSERT_TRUE(writer.write(rgb));
    const spz::Bytes b = spz::ReadBytes(Path(c.files[0]));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())), expected);
    // The reference must be gone before the folder is listed below, or it would count as an
    // unexpected output.
    fs::remove(Path("same.png"));
  }
  std::vector<std::string> names;
  // Looks into subfolders as well, because of dir.d. Only the input and the stderr.txt that
  // RunShell writes are excused, so a temporary file left behind by the save makes the comparison
  // fail.
  for (const auto& e : fs::recursive_directory_iterator(dir_))
    if (e.is_regular_file() && e.path().filename() != "in.spz" &&
        e.path().filename() != "stderr.txt")
      names.push_back(fs::relative(e.path(), dir_).string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, std::vector<std::string>(c.files.begin(), c.files.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRenderFormats,
    ::testing::Values(FormatCase{"a.png", {"a.png"}, kPng},
                      FormatCase{"a.JPG", {"a.JPG"}, "\xFF\xD8\xFF"},
                      FormatCase{"a.jpeg", {"a.jpeg"}, "\xFF\xD8\xFF"},
                      FormatCase{"a.bmp", {"a.bmp"}, "BM"},
                      FormatCase{"a.ppm", {"a.ppm"}, "P6"},
                      FormatCase{"noext", {"noext"}, kPng},
                      FormatCase{"pic.jpg", {"pic-0.jpg", "pic-1.jpg"}, "\xFF\xD8\xFF"},
                      FormatCase{"pic", {"pic-0", "pic-1"}, kPng},
                      FormatCase{"dir.d/pic", {"dir.d/pic-0", "dir.d/pic-1"}, kPng}));

TEST_F(CliTest, RenderNeverWritesOverItsInput) {
  const spz::Bytes bytes = Henon2D();
  const std::string good = Write("good.spz", bytes);
  fs::create_symlink("good.spz", Path("link.png"));
  struct Case {
    const char* what;
    std::string before;
    std::vector<std::string> args;
    std::string after;
  } cases[] = {
      {"the same name", "", {"render", "good.spz", "--view", "0", "--out", "good.spz"}, ""},
      {"another name for it", "", {"render", "./good.spz", "--out", Path("good.spz")}, ""},
      {"a link to it", "", {"render", "good.spz", "--out", "link.png"}, ""},
      {"standard input from it", "", {"render", "-", "--out", "good.spz"}, "<good.spz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The shell's own redirection for the last case opens the file for reading, so the tool sees
    // no name for its input and has to recognise the file in another way.
    const Result r = RunShell(c.before, c.args, c.after);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
    // Checked after each case, since they all share the one input: a damaged file would otherwise
    // spoil the cases that follow. The link must also still be a link, not replaced by a picture.
    EXPECT_TRUE(spz::ReadBytes(good) == bytes);
    EXPECT_TRUE(IsSymlink(Path("link.png")));
  }
}

TEST_F(CliTest, RenderFollowsLinksAndWritesDevicesDirectly) {
  const std::string good = Write("good.spz", Henon2D());
  // A link: the file it names gets the picture, the link stays.
  fs::create_directory(Path("real"));
  // The target exists beforehand with other contents, so the size check further down proves that
  // it was really replaced through the link.
  ASSERT_TRUE(spz::WriteBytes(Path("real/pic.png"), {'o', 'l', 'd'}));
  fs::create_symlink("real/pic.png", Path("pic.png"));
  Result r = Run({"render", good, "--size", "20x10", "--out", "pic.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(IsSymlink(Path("pic.png")));
  EXPECT_EQ(QImage(QString::fromStdString(Path("real/pic.png"))).size(), QSize(20, 10));
  EXPECT_EQ(fs::directory_iterator(Path("real")) == fs::directory_iterator(), false);
  // Exactly one entry: the picture. A temporary file left beside it in the target's folder would
  // make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("real")), fs::directory_iterator()), 1);

  // A device stays a device.
  r = Run({"render", good, "--out", "/dev/null"});
  EXPECT_EQ(r.code, 0) << r.err;
  // A save that puts a new file in place of the old name would turn the device into an ordinary
  // file, which a privileged run is able to do.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // "-" and /dev/stdout (a pipe here): one PNG on standard output; several views
  // need --view.
  for (const char* out : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(out);
    r = Run({"render", good, "--size", "20x10", "--out", out});
    ASSERT_EQ(r.code, 0) << r.err;
    QImage fromStdout;
    // The whole of standard output is handed to the decoder, so the picture has to be the first
    // thing on it.
    ASSERT_TRUE(fromStdout.loadFromData(QByteArray::fromStdString(r.out), "PNG"));
    EXPECT_EQ(fromStdout.size(), QSize(20, 10));
  }
  spz::Content two = HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 10, 10, 10});
  two.views.push_back(two.views[0]);
  // Two pictures cannot share one stream, so this is refused as a usage error before any byte is
  // written to it.
  r = Run({"render", Write("two.spz", spz::BuildSpz(two)), "--out", "-"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("--view"), std::string::npos) << r.err;
}

// A file is read whole before it is parsed: a pipe and /dev/stdin work for every
// command, and give what the file itself gives.
TEST_F(CliTest, InputFromAPipe) {
  Write("good.spz", Henon2D());
  Write("f.for", spz::BuildFor({"x=a", "y'=b*x"}));
  const std::vector<std::vector<std::string>> commands = {
      {"info", "@"}, {"points", "@"}, {"render", "@", "--out", "out.png"}};
  for (const char* file : {"good.spz", "f.for"}) {
    for (const auto& command : commands) {
      // A formula file holds no views, so only info can do anything with it.
      if (std::string(file) == "f.for" && command[0] != "info") continue;
      // Builds the command for one way of naming the input by replacing the "@" word, so that the
      // direct and the piped runs differ in nothing else.
      auto with = [&](const std::string& name) {
        std::vector<std::string> a = command;
        for (std::string& w : a)
          if (w == "@") w = name;
        return a;
      };
      SCOPED_TRACE(std::string(file) + " " + command[0]);
      const Result direct = Run(with(file));
      ASSERT_EQ(direct.code, 0) << direct.err;
      // The reference picture has to be read now: the piped runs below write to the same out.png.
      const spz::Bytes picture = command[0] == "render" ? spz::ReadBytes(Path("out.png")) : spz::Bytes();
      for (const auto& [before, name, after] :
           {std::tuple<std::string, std::string, std::string>{"cat " + std::string(file) + " | ", "-", ""},
            {"", "/dev/stdin", std::string("<") + file}}) {
        // Removed before every piped run, so that a run which writes nothing cannot pass on the
        // picture of the one before.
        fs::remove(Path("out.png"));
        const Result piped = RunShell(before, with(name), after);
        ASSERT_EQ(piped.code, 0) << piped.err;
        EXPECT_EQ(piped.out, direct.out);
        if (command[0] == "render") {
          EXPECT_TRUE(spz::ReadBytes(Path("out.png")) == picture);
        }
      }
    }
  }
  // make writes to standard output too, and info reads that.
  const Result made = RunShell("", {"make", "--formula", "x=a*x", "--const", "a=0.5", "--out", "-"},
                               "| " + Quote(TARVOL_CLI) + " info -");
  // The status of a pipeline is that of its last command, and the redirection of stderr is
  // attached to it too. What is checked here is therefore info, which can succeed only if make
  // wrote a whole file.
  ASSERT_EQ(made.code, 0) << made.err;
  EXPECT_NE(made.out.find("\"x=a*x\""), std::string::npos) << made.out;
  // Standard input has no name to derive a picture's name from.
  const Result r = RunShell("cat good.spz | ", {"render", "-"}, "");
  // Since no --out was given either, the tool has nothing to build a file name from and asks for
  // the option.
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--out"), std::string::npos) << r.err;
}

// The messages name the file and the reason, with the model's own texts inside.
TEST_F(CliTest, MessagesNameTheFileAndTheReason) {
  Write("bad.spz", spz::Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  Write("good.for", spz::BuildFor({"x=a"}));
  Write("old.spz", WithMagic("TRVSPZ"));
  fs::create_directory(Path("folder.spz"));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"info", "henon.spz"}, 1, "tarvol-cli: henon.spz: cannot read: No such file or directory\n"},
      {{"render", "folder.spz"}, 1, "tarvol-cli: folder.spz: cannot read: Is a directory\n"},
      {{"points", "bad.spz"},
       1,
       "tarvol-cli: bad.spz: Not a specification file! This program only speaks 'Tarvol'!\n"},
      {{"info", "old.spz"}, 1, "tarvol-cli: old.spz: Old TRV format not yet supported!\n"},
      {{"info", "-"},
       1,
       "tarvol-cli: standard input: Not a specification file! This program only speaks "
       "'Tarvol'!\n"},
      // The formula loader's greeting is the program's, not the tool's.
      {{"info", "good.for"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    // With /dev/null as standard input, the "-" case reads an empty input and must report it by
    // that name; the other cases do not read it.
    const Result r = RunShell("", c.args, "</dev/null");
    EXPECT_EQ(r.code, c.code);
    // The whole of stderr is compared, not a part of it, so any additional line, such as a warning
    // from a library, makes the test fail.
    EXPECT_EQ(r.err, c.err);
  }
}

// --- info: numbers ---------------------------------------------------------------------------

TEST_F(CliTest, InfoNumbersReadBackAsTheSameDoubles) {
  const double third = 1.0 / 3.0;
  char text[40];
  // Seventeen significant digits are enough to identify any double, so the text given to make
  // stands for exactly the value that info is compared with.
  std::snprintf(text, sizeof text, "%.17g", third);
  const std::string file = Path("n.spz");
  const Result r = Run({"make", "--formula", "x=a*x+b*y+c", "--formula", "y=x", "--const", "a=0.1",
                        "--const", "b=1e-300", "--const", std::string("c=") + text, "--start",
                        "5e-324,-0.1", "--out", file});
  ASSERT_EQ(r.code, 0) << r.err;
  const QJsonObject o = Info(file);
  EXPECT_EQ(o["constants"]["a"].toDouble(), 0.1);
  EXPECT_EQ(o["constants"]["b"].toDouble(), 1e-300);
  EXPECT_EQ(o["constants"]["c"].toDouble(), third);
  // 5e-324 is the smallest positive double. It would become 0 if the value passed through a
  // narrower type or lost its exponent on the way.
  EXPECT_EQ(Numbers(o["starts"][0]), (std::vector<double>{5e-324, -0.1}));
}

// --- make: the views as the command dialogs set them -----------------------------------------

TEST_F(CliTest, MakeSetsEachViewAsItsCommandDialogWould) {
  const std::string file = Path("v.spz");
  const Result r = Run({"make", "--formula", "x=y+1-a*x^2", "--formula", "y=x*b", "--formula",
                        "z=x", "--const", "a=1.4", "--const", "b=0.3",
                        "--view", "bifurcation", "--points", "0", "--uf", "4294967295", "--con",
                        "b", "--coor", "1", "--region", "0.1,0.2,-1e-3,2",
                        "--view", "2d", "--mode", "polygons", "--coor", "2,0", "--region=3,-3,1,-1",
                        "--view", "3d", "--mode", "CUBE", "--coor", "2,1,0", "--points", "9",
                        "--view", "3d", "--out", file});
  ASSERT_EQ(r.code, 0) << r.err;
  const QJsonObject o = Info(file);
  // Options belong to the --view before them, and the last of the four views, index 3, is the
  // active one.
  EXPECT_EQ(o["actWindow"].toInt(), 3);
  const QJsonArray views = o["views"].toArray();
  ASSERT_EQ(views.size(), 4);
  const QJsonObject bifu = views[0].toObject(), d2 = views[1].toObject(),
                    d3 = views[2].toObject(), plain = views[3].toObject();
  // Zero points are accepted for a bifurcation view, while the error cases above expect the same
  // value to be refused for a 2D view.
  EXPECT_EQ(bifu["points"].toInt(), 0);
  // Read as a double because 4294967295, the largest 32-bit count, does not fit the int that
  // toInt() returns.
  EXPECT_EQ(bifu["uf"].toDouble(), 4294967295.0);
  EXPECT_EQ(bifu["con"].toString(), "b");
  EXPECT_EQ(Numbers(bifu["coor"]), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(bifu["region"]["conMin"].toDouble(), 0.1);
  EXPECT_EQ(bifu["region"]["conMax"].toDouble(), 0.2);
  // YMIN is the bottom: stored as the bottom row's value (varMax).
  EXPECT_EQ(bifu["region"]["varMin"].toDouble(), 2);
  EXPECT_EQ(bifu["region"]["varMax"].toDouble(), -1e-3);
  EXPECT_EQ(bifu["yUp"], QJsonValue(true));
  EXPECT_EQ(d2["mode"].toInt(), 596);
  EXPECT_EQ(Numbers(d2["coor"]), (std::vector<double>{2, 0, 0}));
  // Reversed ranges mirror, as in the dialog: YMIN 1 above YMAX -1 draws y down.
  EXPECT_EQ(d2["region"]["conMin"].toDouble(), 3);
  EXPECT_EQ(d2["region"]["varMin"].toDouble(), -1);
  EXPECT_EQ(d2["region"]["varMax"].toDouble(), 1);
  EXPECT_EQ(d2["yUp"], QJsonValue(false));
  EXPECT_FALSE(d3.contains("yUp"));
  // The mode was given as "CUBE": its case does not matter.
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
  const struct {
    const char* region;
    double top, bottom;  // stored: dVarMin, dVarMax
    bool highUp;         // the orbit's highest point in the upper half
  } cases[] = {
      {"-1.5,1.5,-0.4,0.4", 0.4, -0.4, true},
      {"-1.5,1.5,0.4,-0.4", -0.4, 0.4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region);
    const std::string file = Path("up.spz");
    Result r = Run({"make", "--formula", "x=y+1-a*x^2", "--formula", "y=x*b", "--const",
                    "a=1.4", "--const", "b=0.3", "--view", "2d", "--points", "2000", "--region",
                    c.region, "--out", file});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Info(file)["views"].toArray()[0].toObject()["yUp"], QJsonValue(c.highUp));
    r = Run({"render", file, "--size", "150x100", "--out", Path("up.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    const QImage drawn(QString::fromStdString(Path("up.png")));
    // The expected picture takes the stored order, top first, so a mix-up of YMIN and YMAX in make
    // shows as a mirrored image here.
    ExpectSameImage(drawn, HenonPicture({"", 594, {{0, 0}}, -1.5, 1.5, c.top, c.bottom, 150,
                                         100, 2000}));
    // The highest point is searched for separately, so the direction is checked by its position
    // too and not only against HenonPicture. Starting at minus infinity lets the first step win;
    // the start point itself is left out, as it is not drawn.
    double x = 0, y = 0, hx = 0, hy = -INFINITY;
    for (int k = 0; k < 2000; ++k) {
      const double nx = y + 1 - 1.4 * Square(x), ny = x * 0.3;
      x = nx, y = ny;
      if (y > hy) hx = x, hy = y;
    }
    // The same mapping as Pixel. A highest y of 0.38 would give 100 * ((0.38 - 0.4) / -0.8) = 2.5,
    // row 2, in the first case, and 100 * ((0.38 + 0.4) / 0.8) = 97.5, row 97, in the mirrored
    // one.
    const int col = int(150 * ((hx + 1.5) / 3)), row = int(100 * ((hy - c.top) / (c.bottom - c.top)));
    EXPECT_NE(drawn.pixel(col, row) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(row < 50, c.highUp) << row;
  }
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
  // The region to expect is worked out here: the infinite limits make the first step set all four
  // bounds. The loop has to stop at 1000 although the view has 3000 points; any later point beyond
  // these bounds falls outside the picture in both images.
  double x = 0, y = 0, xlo = INFINITY, xhi = -INFINITY, ylo = INFINITY, yhi = -INFINITY;
  for (int k = 0; k < 1000; ++k) {
    const double nx = y + 1 - 1.4 * Square(x), ny = x * 0.3;
    x = nx;
    y = ny;
    xlo = std::min(xlo, x), xhi = std::max(xhi, x), ylo = std::min(ylo, y), yhi = std::max(yhi, y);
  }
  // ylo goes to the top row, because the file had its smaller value there and this kind of fit
  // keeps the direction. The points that lie exactly on xhi or yhi map to the first pixel past the
  // edge and are missing from both pictures.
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
  // Gives the first and the last row with a red pixel. Without any red the result is (height, -1),
  // so a bottom of -1 means an empty diagram, which the plain run is checked for before the fits.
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
    // The ranges allow for a row or two of rounding. The margin of 4% of 120 rows is 4.8, so the
    // top is expected near row 5 and the bottom near 115; without a margin they are near 0 and
    // 119.
    int topMin, topMax, bottomMin, bottomMax;
  };
  // The first column settles on x = 1, three quarters up the range of the sweep
  // (about 0 to 1.33): its row tells which way up the fit left the view. --fit
  // frames y up; --fit=justify keeps the way the file had it.
  for (const bool storedUp : {false, true}) {
    // The two values are swapped to store the same empty range either way up: a larger dVarMin,
    // the top row's value, means that y points up.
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
      // In the first column k is 1.9, where the slope of the map at x = 1 is 1 - k = -0.9. The
      // distance to 1 shrinks by that factor per step and is down to about 0.9^100 = 0.00003 after
      // the dropped steps, so the column is close to a single dot: near row 30 with y up, near row
      // 90 with y down.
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
  // From (1, 0) one Euler step of size h gives x = 1 - h * 0 = 1 and y = 0 + h * 1 = h, so y reads
  // back the step directly. The first pair passes no option and fixes the default of 0.1; a
  // negative step runs the flow backwards and is allowed.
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
  // Something that is not a number, a word, and a number too large for a double: all three must be
  // refused before the run starts.
  for (const char* bad : {"nan", "x", "1e999"}) {
    const Result r = Run({"render", file, "--step", bad});
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_NE(r.err.find("bad step"), std::string::npos) << r.err;
  }
}

// --- Ctrl+C ----------------------------------------------------------------------------------

// Long runs, interrupted: exit 130 and no picture, not even part of one. A 2D
// view of four billion points; a bifurcation sweep of 32767 columns of a million
// points each; a density of 2^48 steps.
TEST_F(CliTest, CtrlCStopsARenderAndWritesNothing) {
  spz::Content sweep = LogisticFile(0, 1000000);
  const struct {
    const char* name;
    spz::Content content;
    const char* size;
    bool density;
  } cases[] = {
      {"orbit", HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 10, 10, 4000000000u}), "10x10",
       false},
      {"sweep", sweep, "32767x10", false},
      {"density", HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 10, 10, 1000}), "10x10",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Write(std::string(c.name) + ".spz", spz::BuildSpz(c.content));
    const std::string out = Path(std::string(c.name) + ".png");
    const std::string err = Path("err.txt");
    // The tool is started by fork and exec rather than through RunShell, because the test needs
    // the process id for the signal and has to act while the run is still going.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // stderr is redirected before exec so that the tool inherits it. The child leaves with _exit
      // in any failure, since a normal exit would run the test program's own clean-up a second
      // time; 99 and 98 tell which of the two steps failed.
      if (FILE* f = std::freopen(err.c_str(), "w", stderr); f == nullptr) _exit(99);
      if (c.density)
        execl(TARVOL_CLI, TARVOL_CLI, "render", file.c_str(), "--size", c.size, "--out",
              out.c_str(), "--density", "--steps", "281474976710656", static_cast<char*>(nullptr));
      else
        execl(TARVOL_CLI, TARVOL_CLI, "render", file.c_str(), "--size", c.size, "--out",
              out.c_str(), static_cast<char*>(nullptr));
      _exit(98);
    }
    // The run itself takes minutes; Ctrl+C once the tool listens for it.
    EXPECT_TRUE(WaitUntil([&] { return CatchesSigint(pid, TARVOL_CLI); }));
    // Must not be sent before the wait above has succeeded: until the tool has its handler, SIGINT
    // ends it by default, and the test would see a killed process instead of an orderly exit.
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    // 128 plus the number of SIGINT, 2, as a shell reports an interrupted command. The tool has to
    // exit with it by itself; dying from the signal is ruled out by the line before.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(ReadText(err).find("interrupted"), std::string::npos) << ReadText(err);
    EXPECT_FALSE(fs::exists(out));
    // Neither the picture nor a half-written temporary file with this prefix may stay behind.
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_EQ(e.path().filename().string().rfind(".tarvol-save", 0), std::string::npos)
          << e.path();
  }
}

// On a terminal a long run shows its progress, and Ctrl+C typed there stops it:
// the run goes on a pseudo-terminal of script(1), and ^C is typed into it.
TEST_F(CliTest, ATerminalSeesTheProgressAndItsCtrlC) {
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1)";
  const std::string file =
      Write("long.spz", spz::BuildSpz(HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 10, 10,
                                                 4000000000u})));
  const std::string typed = Path("typed.txt");
  const std::string command = Quote(TARVOL_CLI) + " render " + Quote(file) + " --out " +
                              Quote(Path("long.png"));
  // The write end of this pipe is the keyboard of the pseudo-terminal: script passes on what it
  // reads from its standard input.
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(input[0], STDIN_FILENO);
    // Each side closes the end that it does not use, which leaves the parent as the only one able
    // to write.
    close(input[1]);
    if (std::freopen(typed.c_str(), "w", stdout) == nullptr) _exit(99);
    // -e makes script return the status of the command it ran, without which the 130 at the end
    // would be lost. Its standard output, all that the terminal shows, goes into typed.txt, and
    // the log file it would write itself is sent to /dev/null.
    execl("/usr/bin/script", "script", "-qec", command.c_str(), "/dev/null",
          static_cast<char*>(nullptr));
    _exit(98);
  }
  close(input[0]);
  // The bar comes after a second of running; the run itself takes hours.
  EXPECT_TRUE(WaitUntil([&] { return ReadText(typed).find("%") != std::string::npos; }));
  // Byte 3 is what Ctrl+C sends. The terminal turns it into SIGINT for the program in the
  // foreground, so the signal takes the way it takes for a user and is not sent with kill.
  ASSERT_EQ(write(input[1], "\x03", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Held open until script has ended, since closing it sooner would give script an end of input
  // while the tool may still be writing its last message.
  close(input[1]);
  const std::string screen = ReadText(typed);
  EXPECT_NE(screen.find("view 0 ["), std::string::npos) << screen;
  EXPECT_NE(screen.find("%"), std::string::npos) << screen;
  EXPECT_NE(screen.find("interrupted"), std::string::npos) << screen;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_FALSE(fs::exists(Path("long.png")));
}

// --- help ------------------------------------------------------------------------------------

// Every command's help: its usage first, then what a user cannot guess: the
// functions, the limits, the defaults. The tool's own help names every command.
TEST_F(CliTest, HelpOfEveryCommandListsTheLanguageAndTheLimits) {
  const Result all = Run({"--help"});
  EXPECT_EQ(all.code, 0);
  for (const char* command : {"render", "info", "points", "make", "check"}) {
    EXPECT_NE(all.out.find(command), std::string::npos) << command;
    const Result r = Run({command, "--help"});
    ASSERT_EQ(r.code, 0);
    // rfind with position 0 tests for a prefix: the help has to begin with its usage line, not
    // merely contain it.
    EXPECT_EQ(r.out.rfind(std::string("Usage: tarvol-cli ") + command, 0), 0u) << r.out;
    for (const char* needle :
         {"sin cos tan cot exp log ln abs sqrt atan asin acos sinh cosh tanh floor sign",
          "pow(a,b) min(a,b) max(a,b) mod(a,b) atan2(a,b)", "10 formulas", "127 characters",
          "8 start points", "5 views", "19 bytes", "constants and start values are 0",
          "1000 points", "UF 100", "-0.4 to 1.3 by -0.5 to 1.2"})
      EXPECT_NE(r.out.find(needle), std::string::npos) << command << ": " << needle;
  }
  Result r = Run({"render", "--help"});
  EXPECT_NE(r.out.find("png, jpg, bmp or ppm"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--fit"), std::string::npos) << r.out;
  r = Run({"points", "--help"});
  EXPECT_NE(r.out.find("swept constant's value"), std::string::npos) << r.out;
}

// A picture that cannot be written, into a folder the user may not write or onto a
// full disk: the message, exit status 1, the old picture byte for byte; the next
// render writes it and leaves nothing else in the folder.
TEST_F(CliTest, FailedPictureWritesKeepTheOldPicture) {
  const std::string in = Write("henon.spz", spz::BuildSpz(spz::HenonFixture()));
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);  // an unprivileged run reaches its input
  const spz::Bytes old = {'o', 'l', 'd'};
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::string before;  // the shell's part before the tool
  };
  // Both prefixes end in a blank or a semicolon, as the tool's name is put directly after them. A
  // process that exceeds the file size limit is killed by SIGXFSZ unless the signal is ignored;
  // the trap, which the tool inherits, turns that into a failing write, the error this case is
  // about.
  const Case cases[] = {
      // A file may not grow beyond 1 block of 512 bytes; the write fails part-way.
      {"disk full", "trap '' XFSZ; ulimit -f 1; "},
      // Root writes anywhere: the tool runs as nobody, as a user would.
      {"folder not writable",
       root ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the second case needs setpriv, so the skip comes after the first one has run and been
    // checked.
    if (root && c.before.rfind("setpriv", 0) == 0 &&
        std::system("command -v setpriv >/dev/null") != 0)
      GTEST_SKIP() << "setpriv is missing: the read-only folder case is not run";
    // Each case gets a folder of its own, named after it. The names contain blanks, so they also
    // depend on the quoting in RunShell.
    const std::string folder = Path(c.what);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string picture = folder + "/h.png";
    ASSERT_TRUE(spz::WriteBytes(picture, old));
    // Without root the folder itself is made read-only. As root it keeps its rights and the tool
    // runs as a user who does not own it. The rights are given back right after the run, because
    // the next render and the removal of the test's folder need them.
    if (!root && c.before.empty()) {
      ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }

    const Result r = RunShell(c.before, {"render", in, "--view", "0", "--size", "160x120",
                                         "--out", picture}, "");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("h.png: cannot write: "), std::string::npos) << r.err;
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(spz::ReadBytes(picture) == old);

    const Result again = Run({"render", in, "--view", "0", "--size", "160x120", "--out", picture});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_FALSE(QImage(QString::fromStdString(picture)).isNull());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    // The listing comes after a failed and a successful write, so it would show a temporary file
    // left by either.
    EXPECT_EQ(names, std::vector<std::string>{"h.png"});
  }
}

// --- examples and density pictures ------------------------------------------------------

// Every example opens and draws something: its views as they draw, and the
// density of each 2D and 3D view; classics.for holds the examples' formulas.
TEST_F(CliTest, EveryExampleDrawsAPicture) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(TARVOL_EXAMPLES))
    if (e.path().extension() == ".spz") files.push_back(e.path());
  // Directory order is not defined; sorting gives each run the same order of failures.
  std::sort(files.begin(), files.end());
  // A lower limit, so that a wrong or empty examples folder does not pass as a loop over nothing.
  ASSERT_GE(files.size(), 12u);
  // The background has to be given without its alpha byte, since it is compared with the low 24
  // bits of a pixel.
  const auto countNot = [](const QImage& image, QRgb background) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) != background;
    return n;
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    // The tool runs in the test's folder while the listing was made from the test's own directory,
    // so TARVOL_EXAMPLES has to be an absolute path for both to find the file.
    const QJsonArray views = Info(file)["views"].toArray();
    ASSERT_GE(views.size(), 1);
    for (qsizetype k = 0; k < views.size(); ++k) {
      const std::string view = std::to_string(k);
      Result r = Run({"render", file, "--view", view, "--size", "160x120", "--out", "v.png"});
      ASSERT_EQ(r.code, 0) << r.err;
      // More than 160 of the 160 * 120 = 19200 pixels must differ from the background, which is
      // more than one full row and rules out a view that shows only a few stray dots.
      EXPECT_GT(countNot(QImage(QString::fromStdString(Path("v.png"))), 0xFFFFFF), 160) << view;
      if (views[k].toObject()["type"].toString() == "bifurcation") continue;
      // The density picture is asked for on white, so the same count against white works for it as
      // well.
      r = Run({"render", file, "--view", view, "--size", "160x120", "--density", "--steps",
               "200000", "--background", "white", "--out", "d.png"});
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_GT(countNot(QImage(QString::fromStdString(Path("d.png"))), 0xFFFFFF), 160) << view;
    }
  }
  const QJsonArray formulas = Info(std::string(TARVOL_EXAMPLES) + "/classics.for")["formulas"].toArray();
  EXPECT_EQ(formulas.size(), 27);
}

// make sets a 3D view up as its dialogs would: turned, then framed for the window
// it is made for, so that the file draws its run inside the margins.
TEST_F(CliTest, MakeTurnsAndFramesA3DView) {
  const std::string file = Path("lorenz.spz");
  const Result made = Run({"make", "--formula", "x'=0.1*s*(y-x)", "--formula", "y'=0.1*(x*(r-z)-y)",
                           "--formula", "z'=0.1*(x*y-b*z)", "--const", "s=10", "--const", "r=28",
                           "--const", "b=2.6666667", "--start", "-9.22,-9.19,27.95", "--size", "300x200",
                           "--view", "3d", "--points", "5000", "--mode", "lines", "--turn",
                           "-90,0,0", "--fit", "--out", file});
  // Each right-hand side carries a factor of 0.1. With the default step of 0.1, the run moves as
  // the usual Lorenz equations do with a step of 0.01.
  ASSERT_EQ(made.code, 0) << made.err;
  const QJsonArray angles =
      Info(file)["views"].toArray()[0].toObject()["three"].toObject()["angles"].toArray();
  // The option takes degrees and the file holds radians: -90 becomes -pi / 2, within rounding.
  EXPECT_NEAR(angles[0].toDouble(), -M_PI / 2, 1e-12);
  const Result r = Run({"render", file, "--size", "300x200", "--out", "l.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  const QImage image(QString::fromStdString(Path("l.png")));
  // Begins with an inside-out box, so that the first coloured pixel sets all four edges. If
  // nothing was drawn, the box stays inside out and the height check below fails.
  int xlo = 300, xhi = -1, ylo = 200, yhi = -1;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
        xlo = std::min(xlo, x), xhi = std::max(xhi, x), ylo = std::min(ylo, y), yhi = std::max(yhi, y);
  // 4% of the window free on each side (the start lies on the attractor): 8 rows
  // above and below the butterfly, which is taller than wide; centred across.
  EXPECT_GE(ylo, 7);
  EXPECT_LE(yhi, 192);
  EXPECT_GE(yhi - ylo, 178);
  EXPECT_NEAR((xlo + xhi) / 2.0, 150, 3);
  EXPECT_NEAR((ylo + yhi) / 2.0, 100, 3);
  EXPECT_EQ(Run({"make", "--formula", "x=a*x", "--view", "2d", "--turn", "1,2,3", "--out", file}).code, 2);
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
      {"--fit=wide"},
  };
  // The file is good and the common options are valid, so each refusal must come from the added
  // words. The last of them is put into the failure message to tell the cases apart.
  for (const auto& extra : bad) {
    std::vector<std::string> args = {"render", file, "--size", "80x60", "--out", "x.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = Run(args);
    EXPECT_EQ(r.code, 2) << extra.back() << ": " << r.err;
    EXPECT_FALSE(fs::exists(Path("x.png")));
  }
  // The counterpart to the refusals: the same file with allowed values succeeds. With
  // supersampling the picture still has the size that was asked for.
  const Result r = Run({"render", file, "--size", "80x60", "--density", "--steps", "30000",
                        "--colormap", "grey", "--supersample", "2", "--out", "x.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  const QImage image(QString::fromStdString(Path("x.png")));
  ASSERT_EQ(image.size(), QSize(80, 60));
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0u);  // grey's first entry: black
}

// --- lyapunov, search, render --lyapunov-map ---------------------------------------------

QJsonObject ParseObject(const std::string& text) {
  // For output that is already at hand, such as one line of search. Text that is not an object is
  // answered with an empty one, so a later look-up gives an undefined value and not a crash.
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  return doc.object();
}

TEST_F(CliTest, LyapunovPrintsTheSpectrumAsOneJsonObject) {
  ASSERT_EQ(Run({"make", "--formula", "x=y+1-a*x^2", "--formula", "y=b*x", "--const", "a=1.4",
                 "--const", "b=0.3", "--start", "5,5", "--start", "0.1,0.1", "--out", "h.spz"})
                .code,
            0);
  ASSERT_EQ(Run({"make", "--formula", "x'=s*(y-x)", "--formula", "y'=x*(r-z)-y", "--formula",
                 "z'=x*y-b*z", "--const", "s=10", "--const", "r=28", "--const",
                 "b=2.6666666666666667", "--start", "1,1,20", "--out", "lorenz.spz"})
                .code,
            0);
  ASSERT_EQ(Run({"make", "--formula", "x=k*x*(1-x)", "--const", "k=2.5", "--start", "0.1",
                 "--out", "fixed.spz"})
                .code,
            0);

  // Start 0 at (5, 5) escapes: its first step gives x = 5 + 1 - 1.4 * 25 = -29 and the next about
  // -1175. Start 1 stays on the attractor, which is why this run picks orbit 1 and the run without
  // --orbit further down fails.
  Result r = Run({"lyapunov", "h.spz", "--orbit", "1", "--steps", "300000"});
  ASSERT_EQ(r.code, 0) << r.err;
  QJsonObject o = ParseObject(r.out);
  EXPECT_EQ(o.keys(), (QStringList{"exponents", "kaplan_yorke", "orbit", "per", "steps",
                                   "transient"}));
  ASSERT_EQ(o["exponents"].toArray().size(), 2);
  // The two exponents check each other: the Henon map shrinks every area by b = 0.3 per step, so
  // their sum has to be ln 0.3 = -1.204, and 0.4192 - 1.6232 gives just that.
  EXPECT_NEAR(o["exponents"][0].toDouble(), 0.4192, 0.005);
  EXPECT_NEAR(o["exponents"][1].toDouble(), -1.6232, 0.005);
  // With one positive exponent the Kaplan-Yorke dimension of a plane map is 1 plus the first
  // divided by the size of the second, here about 1.258.
  EXPECT_NEAR(o["kaplan_yorke"].toDouble(), 1 + 0.4192 / 1.6232, 0.01);
  EXPECT_EQ(o["per"].toString(), "step");
  EXPECT_EQ(o["steps"].toInteger(), 300000);
  EXPECT_EQ(o["transient"].toInteger(), 1000);
  EXPECT_EQ(o["orbit"].toInteger(), 1);

  // A flow per unit of time, the step from --step.
  r = RunShell("cat lorenz.spz | ", {"lyapunov", "-", "--step", "0.001", "--steps", "300000"}, "");
  ASSERT_EQ(r.code, 0) << r.err;
  o = ParseObject(r.out);
  EXPECT_EQ(o["per"].toString(), "time");
  // 300000 steps of 0.001 cover 300 units of time. Counted per step the exponent would be a
  // thousand times smaller, so this also checks the unit that "per" announces. The tolerance is 5%
  // of the value.
  EXPECT_NEAR(o["exponents"][0].toDouble(), 0.906, 0.05 * 0.906);

  // A stable fixed point: negative, and no dimension.
  r = Run({"lyapunov", "fixed.spz", "--transient", "0"});
  ASSERT_EQ(r.code, 0) << r.err;
  o = ParseObject(r.out);
  // For k = 2.5 the orbit settles on x = 1 - 1 / 2.5 = 0.6, where the slope is 2.5 * (1 - 1.2) =
  // -0.5. The exponent is the logarithm of its size, about -0.693.
  EXPECT_NEAR(o["exponents"][0].toDouble(), std::log(0.5), 1e-3);
  EXPECT_TRUE(o["kaplan_yorke"].isNull());

  // Start point 0 leaves the finite numbers: no JSON, the step named.
  r = Run({"lyapunov", "h.spz"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("h.spz: orbit 0 leaves the finite numbers at step "), std::string::npos)
      << r.err;

  // A start that this file lacks gives 1. Orbit 8, in the list below, gives 2, because a file
  // holds at most eight starts and the number can be refused without opening it.
  EXPECT_EQ(Run({"lyapunov", "h.spz", "--orbit", "2"}).code, 1);  // the file has two
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"lyapunov", "h.spz", "--orbit", "8"},
        {"lyapunov", "h.spz", "--steps", "0"},
        {"lyapunov", "h.spz", "--transient", "-1"},
        {"lyapunov", "h.spz", "--step", "nan"},
        {"lyapunov"}}) {
    r = Run(bad);
    EXPECT_EQ(r.code, 2) << bad.back() << ": " << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// The newline at the end of the text adds no empty line, so the number of lines equals the number
// of records printed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(CliTest, SearchFindsTheSameCodesOnAnyNumberOfThreads) {
  const struct {
    const char* kind;
    const char* count;
  } kinds[] = {{"quadratic2d", "4"}, {"flow3d", "2"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    // One list per run: index 0 with one thread, index 1 with five. They are compared with each
    // other after both runs.
    std::vector<std::string> codes[2];
    // Put before the tool in the shell line, where an assignment sets the variable for that one
    // command. The blank at the end keeps it apart from the tool's name.
    const char* threads[2] = {"TARVOL_THREADS=1 ", "TARVOL_THREADS=5 "};
    for (int t = 0; t < 2; ++t) {
      const std::string dir = std::string(k.kind) + std::to_string(t);
      const Result r = RunShell(threads[t], {"search", "--kind", k.kind, "--count", k.count,
                                             "--seed", "7", "--size", "64x48", "--out", dir},
                                "");
      ASSERT_EQ(r.code, 0) << r.err;
      for (const std::string& line : Lines(r.out)) {
        const QJsonObject o = ParseObject(line);
        EXPECT_EQ(o.keys(), (QStringList{"code", "exponents", "file", "kaplan_yorke"}));
        const std::string code = o["code"].toString().toStdString();
        codes[t].push_back(code);
        EXPECT_EQ(o["file"].toString().toStdString(), dir + "/" + code + ".spz");
        // Only the first exponent is checked. Each hit must reach at least 0.005, so a system that
        // is barely chaotic does not count.
        EXPECT_GE(o["exponents"][0].toDouble(), 0.005);
        EXPECT_FALSE(QImage(QString::fromStdString(Path(dir + "/" + code + ".png"))).isNull());
        // The file is the system: its own orbit is chaotic too.
        const Result again = Run({"lyapunov", dir + "/" + code + ".spz", "--steps", "20000"});
        ASSERT_EQ(again.code, 0) << again.err;
        EXPECT_GT(ParseObject(again.out)["exponents"][0].toDouble(), 0) << code;
      }
    }
    EXPECT_EQ(codes[0].size(), size_t(std::atoi(k.count)));
    // The order has to agree too, not only the set, so the hits may not be printed simply as the
    // threads finish them.
    EXPECT_EQ(codes[0], codes[1]);
    // The density pictures too are the same, whatever the threads.
    for (const std::string& code : codes[0])
      EXPECT_TRUE(spz::ReadBytes(Path(std::string(k.kind) + "0/" + code + ".png")) ==
                  spz::ReadBytes(Path(std::string(k.kind) + "1/" + code + ".png")))
          << code;
  }
  // Another seed, other systems.
  const Result other = Run({"search", "--kind", "quadratic2d", "--count", "1", "--seed", "8",
                            "--size", "64x48", "--out", "other"});
  ASSERT_EQ(other.code, 0) << other.err;
  const Result first = Run({"search", "--kind", "quadratic2d", "--count", "1", "--seed", "7",
                            "--size", "64x48", "--out", "first"});
  // The same seed and kind as in the loop above, but only one hit, so that a single JSON line can
  // be parsed and compared with that of seed 8.
  EXPECT_NE(ParseObject(other.out)["code"], ParseObject(first.out)["code"]);

  const Result few = Run({"search", "--kind", "cubic2d", "--tries", "3", "--out", "few"});
  // Running out of tries is not an error: the status is 0, and stderr says how many candidates
  // were looked at. An unknown kind and a search without an output folder are usage errors.
  EXPECT_EQ(few.code, 0) << few.err;
  EXPECT_NE(few.err.find("in 3 candidates"), std::string::npos) << few.err;
  EXPECT_EQ(Run({"search", "--kind", "quartic2d", "--out", "x"}).code, 2);
  EXPECT_EQ(Run({"search", "--kind", "cubic2d"}).code, 2);
}

// A hit that cannot be saved says why, for its picture and its .spz alike: a
// folder the user may not write, and a folder in the way of the hit's .spz.
TEST_F(CliTest, FailedHitSavesSayWhy) {
  const std::vector<std::string> search = {"search", "--kind", "quadratic2d", "--count", "1",
                                           "--seed", "7", "--size", "64x48", "--out"};
  // The common arguments end in "--out", so the folder has to be the next word.
  auto into = [&](const std::string& folder) {
    std::vector<std::string> args = search;
    args.push_back(folder);
    return args;
  };
  const Result first = Run(into("first"));
  ASSERT_EQ(first.code, 0) << first.err;
  // The search with this seed gives the same system each time, so the code found now tells the
  // names of the files that the two failing runs will try to write.
  const std::string code = ParseObject(first.out)["code"].toString().toStdString();
  ASSERT_FALSE(code.empty()) << first.out;

  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);  // an unprivileged run reaches its folder
  const bool root = ::geteuid() == 0;
  if (root && std::system("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "setpriv is missing: the read-only folder case is not run";
  ASSERT_EQ(::mkdir(Path("locked").c_str(), root ? 0755 : 0555), 0);
  // Root writes anywhere: the tool runs as nobody, as a user would.
  const Result locked = RunShell(root ? "setpriv --reuid=nobody --regid=nogroup --clear-groups "
                                      : "",
                                 into("locked"), "");
  ::chmod(Path("locked").c_str(), 0755);
  // The folder is already there but cannot be written to, so the picture, named in this message,
  // is where the run fails. The reason is the system's own text for EACCES.
  EXPECT_EQ(locked.code, 1) << locked.err;
  EXPECT_NE(locked.err.find("locked/" + code + ".png: cannot write: " + std::strerror(EACCES)),
            std::string::npos)
      << locked.err;

  ASSERT_EQ(::mkdir(Path("blocked").c_str(), 0755), 0);
  // A folder that bears the name of the hit's .spz. The rest of the output folder is writable, so
  // it is the specification and not the picture that cannot be saved.
  ASSERT_EQ(::mkdir(Path("blocked/" + code + ".spz").c_str(), 0755), 0);
  const Result blocked = Run(into("blocked"));
  EXPECT_EQ(blocked.code, 1) << blocked.err;
  EXPECT_NE(blocked.err.find("blocked/" + code + ".spz: cannot write: " + std::strerror(EISDIR)),
            std::string::npos)
      << blocked.err;
}

TEST_F(CliTest, SearchKeepsTheHitsWrittenWhenInterrupted) {
  // A search for more hits than it finds in a while, stopped with SIGINT once its
  // first hit is out.
  const std::string cmd = "cd " + Quote(dir_) + " && exec " + Quote(TARVOL_CLI) +
                          " search --kind quadratic2d --count 1000000 --size 64x48 --out hits"
                          " >out.txt 2>err.txt";
  // The exec in the shell line replaces the shell with the tool. Without it, the process id would
  // be the shell's, and both the signal and the exit status below would concern the wrong process.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait for a hit (a condition, not a time).
  for (;;) {
    // Waits for a whole line, not just for some output, since the hits are parsed line by line
    // later on.
    if (ReadText(Path("out.txt")).find('\n') != std::string::npos) break;
    int status;
    // WNOHANG returns 0 while the child is still running. Anything else means that the search has
    // ended or cannot be waited for, which would otherwise leave this loop without an end.
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the search ended by itself";
    usleep(10000);
  }
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::vector<std::string> hits = Lines(ReadText(Path("out.txt")));
  ASSERT_FALSE(hits.empty());
  // The number in the message has to match the lines actually printed, including hits that came
  // between the check above and the signal.
  EXPECT_NE(ReadText(Path("err.txt")).find("interrupted; " + std::to_string(hits.size()) +
                                           " hits written in hits"),
            std::string::npos);
  // Every hit printed is whole on disk, and nothing else is.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(Path("hits"))) files.push_back(e.path().filename());
  // Two files for each hit, its picture and its specification. A hit that was half saved, or saved
  // but not printed, would break the count.
  EXPECT_EQ(files.size(), 2 * hits.size());
  for (const std::string& line : hits) {
    const std::string file = ParseObject(line)["file"].toString().toStdString();
    EXPECT_EQ(Info(file)["dimension"].toInt(), 2);
  }
}

TEST_F(CliTest, LyapunovMapIsNegativeExactlyInTheLogisticMapsWindows) {
  // r across 2.5..4 in 1500 columns: column c is r = 2.5 + c / 1000. The second
  // constant changes nothing, so every row is the same.
  ASSERT_EQ(Run({"make", "--formula", "x=r*x*(1-x)+0*c", "--start", "0.3", "--view",
                 "bifurcation", "--con", "r", "--region", "2.5,4,0,1", "--uf", "500", "--points",
                 "3000", "--out", "logistic.spz"})
                .code,
            0);
  // No --out is given, so this also fixes the default name: the input's name with "-lyapunov"
  // before the extension.
  const Result r = Run({"render", "--lyapunov-map", "--con2", "c", "--range2", "-1,1", "--size",
                        "1500x3", "logistic.spz"});
  ASSERT_EQ(r.code, 0) << r.err;
  const QImage map(QString::fromStdString(Path("logistic-lyapunov.png")));
  ASSERT_EQ(map.size(), QSize(1500, 3));
  // Rounded, not truncated, because a difference such as 3.831 - 2.5 can come out a hair below
  // 1.331 and would then fall into column 1330 instead of 1331.
  auto column = [](double rValue) { return int(std::lround((rValue - 2.5) * 1000)); };
  // Blue: a negative exponent (a point or a cycle); red or yellow: chaos.
  auto negative = [&](double rValue) {
    // White has both red and blue at 255 and counts as neither negative nor positive, so an
    // exponent near zero passes neither check.
    const QRgb p = map.pixel(column(rValue), 1);
    return qBlue(p) == 255 && qRed(p) < 255;
  };
  auto positive = [&](double rValue) {
    const QRgb p = map.pixel(column(rValue), 1);
    return qRed(p) == 255 && qBlue(p) < 255;
  };
  // The values avoid the edges of the windows. Those from 3.831 to 3.84 lie in the period-three
  // window, which opens at 1 + sqrt(8), about 3.828; 3.82, just below it, is in the chaotic list.
  for (double v : {2.6, 2.8, 2.95, 3.2, 3.5, 3.55, 3.74, 3.831, 3.835, 3.84})
    EXPECT_TRUE(negative(v)) << "r = " << v;
  for (double v : {3.6, 3.7, 3.8, 3.82, 3.86, 3.9, 3.95, 3.99})
    EXPECT_TRUE(positive(v)) << "r = " << v;
  for (int row = 0; row < 3; ++row) EXPECT_EQ(map.pixel(100, row), map.pixel(100, 1));

  // Usage: the second constant must be another constant of the formulas.
  EXPECT_EQ(Run({"render", "--lyapunov-map", "--con2", "r", "--range2", "0,1", "logistic.spz"}).code, 2);
  // Four ways to get the second axis wrong: the constant that the view already sweeps, before this
  // line, then a letter that the formulas do not contain, no range at all, and a range of no
  // width.
  EXPECT_EQ(Run({"render", "--lyapunov-map", "--con2", "q", "--range2", "0,1", "logistic.spz"}).code, 2);
  EXPECT_EQ(Run({"render", "--lyapunov-map", "--con2", "c", "logistic.spz"}).code, 2);
  EXPECT_EQ(Run({"render", "--lyapunov-map", "--con2", "c", "--range2", "1,1", "logistic.spz"}).code, 2);
}

}  // namespace
