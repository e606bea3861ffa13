// The PNG encoder against Qt's own writer on the same picture, in the same run:
// rows against the row above and unfiltered, on one thread and on every core.
// The picture: a file given on the command line (a render's PNG), or a
// synthetic 8000 x 6000 drawing. Each figure is the best of several repetitions.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "bench/timing.h"
#include "tools/cli/png.h"

namespace {

QImage Synthetic() {
  QImage image(8000, 6000, QImage::Format_RGB32);
  image.fill(0xffffffffu);
  for (int y = 0; y < image.height(); ++y)
    for (int x = (y * 7) % 13; x < image.width(); x += 13)
      image.setPixel(x, y, 0xff000000u | uint32_t((x * 31 + y * 17) & 0xffffff));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 3;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--repeats=", 10) == 0)
      repeats = std::max(1, std::atoi(argv[i] + 10));
    else
      file = argv[i];
  }
  QImageReader::setAllocationLimit(0);
  QImage image = file ? QImage(QString::fromLocal8Bit(file)).convertToFormat(QImage::Format_RGB32)
                      : Synthetic();
  if (image.isNull()) return std::fprintf(stderr, "png_bench: no picture\n"), 1;
  QByteArray bytes;
  const double qt = BestSeconds(Clock::kWall, [&] {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
  }, repeats);
  std::printf("PNG of %dx%d (%s)\n  Qt's writer          %8.3f s  1.00x  %9lld bytes\n",
              image.width(), image.height(), file ? file : "synthetic", qt,
              static_cast<long long>(bytes.size()));
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (PngRows rows : {PngRows::kUp, PngRows::kNone})
    for (unsigned threads : {1u, cores}) {
      std::string why;
      const double t = BestSeconds(Clock::kWall, [&] {
        bytes.clear();
        EncodePng(image, bytes, why, rows, threads);
      }, repeats);
      std::printf("  %-5s %2u thread%s    %8.3f s  %5.3fx %9lld bytes\n",
                  rows == PngRows::kUp ? "up," : "none,", threads, threads == 1 ? ", " : "s,", t,
                  t / qt, static_cast<long long>(bytes.size()));
    }
  return 0;
}
