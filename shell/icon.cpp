#include "shell/icon.h"

#include <QColor>
#include <algorithm>
#include <set>
#include <utility>

namespace {

constexpr QRgb kPointColor = qRgb(200, 0, 0);

// The points of the Henon map over its usual region, x in [-1.5, 1.5] and y in
// [-0.45, 0.45], on a size x size grid, each once.
std::set<std::pair<int, int>> HenonPoints(int size) {
  std::set<std::pair<int, int>> points;
  double x = 0, y = 0;
  for (int i = 0; i < 200 * size; ++i) {
    const double nx = y + 1 - 1.4 * x * x;
    y = 0.3 * x;
    x = nx;
    if (i < 50) continue;
    const int px = int((x + 1.5) / 3.0 * (size - 1));
    const int py = int((0.45 - y) / 0.9 * (size - 1));
    if (px >= 0 && px < size && py >= 0 && py < size) points.insert({px, py});
  }
  return points;
}

// Up to 64 pixels a point is one pixel; larger icons thicken it to stay visible.
int Dot(int size) { return std::max(1, size / 64); }

}  // namespace

QImage TarvolIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const int dot = Dot(size);
  for (const auto& [px, py] : HenonPoints(size))
    for (int dy = 0; dy < dot && py + dy < size; ++dy)
      for (int dx = 0; dx < dot && px + dx < size; ++dx) image.setPixel(px + dx, py + dy, kPointColor);
  return image;
}

QByteArray TarvolIconSvg() {
  constexpr int size = kTarvolIconSvgSize;
  const int dot = Dot(size);
  QByteArray svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + QByteArray::number(size) +
         "\" height=\"" + QByteArray::number(size) + "\" viewBox=\"0 0 " +
         QByteArray::number(size) + " " + QByteArray::number(size) + "\">\n";
  svg += "<rect width=\"" + QByteArray::number(size) + "\" height=\"" + QByteArray::number(size) +
         "\" fill=\"#ffffff\"/>\n";
  svg += "<path fill=\"" + QColor(kPointColor).name().toLatin1() + "\" d=\"";
  // Each point a dot x dot square, clipped to the picture as the bitmap is.
  for (const auto& [px, py] : HenonPoints(size)) {
    const int w = std::min(dot, size - px), h = std::min(dot, size - py);
    svg += "M" + QByteArray::number(px) + " " + QByteArray::number(py) + "h" +
           QByteArray::number(w) + "v" + QByteArray::number(h) + "h-" + QByteArray::number(w) + "z";
  }
  svg += "\"/>\n</svg>\n";
  return svg;
}
