// Draws bitmap 1101, the background of the 3D justify dialog: a shaded sphere with
// two great circles in blue, 115 x 136 pixels in 16 colours, the rotation buttons
// lying on it. Run once; the PNG it writes is committed beside it.
//   makesphere shell/bitmaps/1101.png
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shell/bitmaps/sphere.h"

namespace {

using sphere::kCx, sphere::kCy, sphere::kR, sphere::kWidth, sphere::kHeight;

// The 16 colours: 0 transparent, 1..9 greys from black to white, then the blues.
enum { kClear = 0, kGrey0 = 1, kGreys = 9, kBlue = 10, kBackBlue = 11, kRim = 12 };

QList<QRgb> Palette() {
  QList<QRgb> p(16, qRgba(0, 0, 0, 0));
  for (int i = 0; i < kGreys; ++i) {
    const int v = 48 + i * (255 - 48) / (kGreys - 1);
    p[kGrey0 + i] = qRgb(v, v, v);
  }
  p[kBlue] = qRgb(0, 0, 255);
  p[kBackBlue] = qRgb(128, 128, 255);
  p[kRim] = qRgb(64, 64, 64);
  return p;
}

// Ordered dithering between neighbouring greys.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// A point of the unit sphere seen through the view: tilted towards the viewer
// about x, then turned about y.
struct P3 { double x, y, z; };
P3 View(P3 p) {
  const double a = -0.45, b = 0.55;
  const P3 q{p.x, p.y * std::cos(a) - p.z * std::sin(a), p.y * std::sin(a) + p.z * std::cos(a)};
  return {q.x * std::cos(b) + q.z * std::sin(b), q.y, -q.x * std::sin(b) + q.z * std::cos(b)};
}

void Plot(QImage& img, double x, double y, int colour, bool thick) {
  const int px = int(std::floor(x)), py = int(std::floor(y));
  for (int dy = 0; dy <= (thick ? 1 : 0); ++dy)
    for (int dx = 0; dx <= (thick ? 1 : 0); ++dx) {
      const int X = px + dx, Y = py + dy;
      if (X >= 0 && Y >= 0 && X < kWidth && Y < kHeight) img.setPixel(X, Y, uint(colour));
    }
}

// A great circle: p(t) = cos t * u + sin t * v. The near half is solid, the far
// half dotted in a paler blue.
void GreatCircle(QImage& img, P3 u, P3 v) {
  for (int i = 0; i < 2000; ++i) {
    const double t = 2 * M_PI * i / 2000;
    const P3 p = View({std::cos(t) * u.x + std::sin(t) * v.x, std::cos(t) * u.y + std::sin(t) * v.y,
                       std::cos(t) * u.z + std::sin(t) * v.z});
    const double x = kCx + kR * p.x - 0.5, y = kCy - kR * p.y - 0.5;
    if (p.z >= 0)
      Plot(img, x, y, kBlue, true);
    else if (i % 40 < 20)
      Plot(img, x, y, kBackBlue, false);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: makesphere OUT.png\n");
    return 2;
  }
  QImage img(kWidth, kHeight, QImage::Format_Indexed8);
  img.setColorTable(Palette());
  img.fill(uint(kClear));

  // Light from the upper left, in front.
  const double lx = -0.5, ly = 0.6, lz = 0.62;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double nx = (x + 0.5 - kCx) / kR, ny = -(y + 0.5 - kCy) / kR;
      const double d = nx * nx + ny * ny;
      if (d > 1) continue;
      const double nz = std::sqrt(1 - d);
      const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
      const double highlight = std::pow(std::max(0.0, 2 * nz * (nx * lx + ny * ly + nz * lz) - lz), 12);
      const double level = std::clamp(0.18 + 0.72 * diffuse + 0.35 * highlight, 0.0, 1.0) * (kGreys - 1);
      int g = int(level);
      if ((level - g) * 16 > kBayer[y % 4][x % 4] && g < kGreys - 1) ++g;
      img.setPixel(x, y, uint(kGrey0 + g));
      if (d > 0.93) img.setPixel(x, y, uint(kRim));
    }
  GreatCircle(img, {1, 0, 0}, {0, 0, 1});  // the equator
  GreatCircle(img, {0, 1, 0}, {0, 0, 1});  // a meridian

  if (!img.save(argv[1], "PNG")) {
    std::fprintf(stderr, "makesphere: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
