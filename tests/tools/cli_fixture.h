// What the tests of tarvol-cli share: a fixture that runs the tool in a folder of
// its own, the Henon and logistic files they draw, and the mapping and drawing
// rules the pictures are compared with, computed with plain loops.
#pragma once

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

namespace cli {

namespace fs = std::filesystem;

// Polls until done() holds. The bound is reached only by a hung tool, never by a
// slow machine.
inline bool WaitUntil(const std::function<bool()>& done) {
  constexpr int kPollMicroseconds = 5000, kPolls = 120 * 1000000 / kPollMicroseconds;
  for (int i = 0; i < kPolls; ++i) {
    if (done()) return true;
    usleep(kPollMicroseconds);
  }
  return done();
}

// Whether process pid runs `program` and has its own handler of signal in place
// (Ctrl+C's by default), unblocked: from then on the signal asks it to stop
// instead of killing it.
inline bool CatchesSigint(pid_t pid, const std::string& program, int signal = SIGINT) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  if (fs::read_symlink(proc + "/exe", ec) != fs::canonical(program, ec)) return false;
  std::ifstream status(proc + "/status");
  const uint64_t bit = uint64_t(1) << (signal - 1);
  bool caught = false, blocked = false;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16) & bit;
    if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16) & bit;
  }
  return caught && !blocked;
}

// x^2 as a formula computes it: an integral power is multiplied out at extended
// precision and stored as a double.
inline double Square(double x) {
  return double(static_cast<long double>(x) * static_cast<long double>(x));
}

// The mapping of one axis: trunc(size * ((v - lo) / (hi - lo))); false when there
// is no pixel inside the window.
inline bool Pixel(double v, double lo, double hi, int size, int& pix) {
  const double f = double(size) * ((v - lo) / (hi - lo));
  if (!std::isfinite(f) || f <= -32769.0 || f >= 32768.0) return false;
  pix = int(std::trunc(f));
  return pix >= 0 && pix < size;
}

class CliTest : public cli::ToolTest {
 protected:
  std::string Write(const std::string& name, const spz::Bytes& bytes) const {
    const std::string p = Path(name);
    EXPECT_TRUE(spz::WriteBytes(p, bytes));
    return p;
  }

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
inline void ExpectRgb8Png(const std::string& path) {
  const spz::Bytes b = spz::ReadBytes(path);
  ASSERT_GT(b.size(), 26u) << path;
  EXPECT_EQ(b[1], 'P');
  EXPECT_EQ(b[24], 8) << "bit depth";
  EXPECT_EQ(b[25], 2) << "colour type";
}

// The whole picture, pixel by pixel; reports the first differences.
inline void ExpectSameImage(const QImage& actual, const QImage& expected) {
  ASSERT_FALSE(actual.isNull());
  ASSERT_EQ(actual.size(), expected.size());
  const QImage a = actual.convertToFormat(QImage::Format_RGB32);
  const QImage e = expected.convertToFormat(QImage::Format_RGB32);
  int wrong = 0;
  for (int y = 0; y < e.height(); ++y)
    for (int x = 0; x < e.width(); ++x)
      if ((a.pixel(x, y) & 0xFFFFFF) != (e.pixel(x, y) & 0xFFFFFF) && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << (a.pixel(x, y) & 0xFFFFFF)
                      << " expected " << (e.pixel(x, y) & 0xFFFFFF);
  EXPECT_EQ(wrong, 0);
}

struct HenonCase {
  const char* name;
  uint16_t mode;
  std::vector<std::array<double, 2>> starts;
  double conMin, conMax, varMin, varMax;
  int width, height;
  uint32_t points;
};

inline spz::Content HenonFile(const HenonCase& c) {
  spz::Content s = spz::HenonSpec();  // x=y+1-a*x^2, y=x*b, a = 1.4, b = 0.3
  s.wNumStart = uint16_t(c.starts.size() - 1);
  for (size_t p = 0; p < c.starts.size(); ++p) {
    s.dStart[p * 10] = c.starts[p][0];
    s.dStart[p * 10 + 1] = c.starts[p][1];
  }
  spz::View v;
  v.wType = 1;
  v.dConMin = c.conMin;
  v.dConMax = c.conMax;
  v.dVarMin = c.varMin;
  v.dVarMax = c.varMax;
  v.wCon = 0;
  v.dwNumPoints = c.points;
  v.wMode = c.mode;
  s.views.push_back(v);
  s.wActWindow = 0;
  return s;
}

// What the 2D run draws: each step of each orbit in turn, a point in its orbit's
// colour (Points) or a line from the orbit's last pixel (Lines, not at step 0).
inline QImage HenonPicture(const HenonCase& c) {
  QImage image(c.width, c.height, QImage::Format_RGB32);
  image.fill(Qt::white);
  const QRgb colour[2] = {qRgb(255, 0, 0), qRgb(0, 255, 0)};
  std::vector<std::array<double, 2>> p = c.starts;
  std::vector<std::array<int, 2>> last(p.size());
  for (uint32_t k = 0; k < c.points; ++k)
    for (size_t s = 0; s < p.size(); ++s) {
      const double x = p[s][0], y = p[s][1];
      p[s] = {y + 1 - 1.4 * Square(x), x * 0.3};
      int kpix = 0, ypix = 0;
      const bool inX = Pixel(p[s][0], c.conMin, c.conMax, c.width, kpix);
      const bool inY = Pixel(p[s][1], c.varMin, c.varMax, c.height, ypix);
      const bool inside = inX && inY;
      if (c.mode == 594) {
        if (inside) image.setPixel(kpix, ypix, colour[s]);
        continue;
      }
      if (!inside) {
        ADD_FAILURE() << "a Lines case needs a region that holds the whole orbit";
        return image;
      }
      if (k != 0)
        RasterLine(last[s][0], last[s][1], kpix, ypix, [&](int px, int py) {
          if (image.valid(px, py)) image.setPixel(px, py, colour[s]);
        });
      last[s] = {kpix, ypix};
    }
  return image;
}

inline void PrintTo(const HenonCase& c, std::ostream* os) { *os << c.name; }

// The logistic map x=x*(1+k*(1-x)) over the default bifurcation region.
inline spz::Content LogisticFile(uint32_t uf, uint32_t points) {
  spz::Content s;
  s.formel[0] = "x=x*(1+k*(1-x))";
  s.wDimension = 1;
  s.Constant('k', 2.0);
  s.Variable('x');
  s.dStart[0] = 0.1;
  spz::View v;
  v.wType = 0;
  v.dConMin = 1.9;
  v.dConMax = 3.0;
  v.dVarMin = 0.15;
  v.dVarMax = 1.35;
  v.wCon = 'k';
  v.dwUF = uf;
  v.dwNumPoints = points;
  s.views.push_back(v);
  s.wActWindow = 0;
  return s;
}

// Column c: the constant at ((kmax - kmin) / width) * c + kmin, from x = 0.1,
// uf steps dropped, the next `points` values drawn in red.
inline std::vector<std::vector<double>> LogisticColumns(int width, uint32_t uf, uint32_t points) {
  std::vector<std::vector<double>> columns(static_cast<size_t>(width));
  for (int c = 0; c < width; ++c) {
    const double k = ((3.0 - 1.9) / double(width)) * c + 1.9;
    double x = 0.1;
    for (uint32_t n = 0; n < uf; ++n) x = x * (1 + k * (1 - x));
    for (uint32_t n = 0; n < points; ++n) {
      x = x * (1 + k * (1 - x));
      columns[size_t(c)].push_back(x);
    }
  }
  return columns;
}

inline std::vector<std::vector<std::string>> Csv(const std::string& text) {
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

inline std::vector<double> Numbers(const QJsonValue& v) {
  std::vector<double> out;
  for (const QJsonValue& x : v.toArray()) out.push_back(x.toDouble());
  return out;
}

inline spz::Bytes Henon2D() {
  return spz::BuildSpz(HenonFile({"", 594, {{0, 0}}, -1.5, 1.5, -0.5, 0.5, 10, 10, 10}));
}

inline spz::Bytes Truncated() {
  spz::Bytes b = Henon2D();
  b.resize(2000);
  return b;
}

inline spz::Bytes WithMagic(const char* magic) {
  spz::Content s = spz::HenonSpec();
  s.magic = magic;
  return spz::BuildSpz(s);
}

inline QJsonObject ParseObject(const std::string& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  return doc.object();
}

}  // namespace cli
