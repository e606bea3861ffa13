// Draws the picture of the 3D justify dialog's fit button (which scales the view to
// the attractor's first thousand points): the corners of a frame around a small
// cloud of points, black on transparent, 12 x 12 pixels. Run once; the PNG it
// writes is committed beside it.
//   makefit shell/bitmaps/fit.png
#include <QImage>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: makefit OUT.png\n");
    return 2;
  }
  constexpr int kSize = 12, kArm = 4;
  QImage img(kSize, kSize, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  const QRgb black = qRgb(0, 0, 0);
  // The frame's corners: two arms of kArm pixels each.
  for (int i = 0; i < kArm; ++i)
    for (int x : {0, kSize - 1})
      for (int y : {0, kSize - 1}) {
        img.setPixel(x == 0 ? i : x - i, y, black);
        img.setPixel(x, y == 0 ? i : y - i, black);
      }
  // The cloud: a few points filling the middle, as a fitted attractor fills the view.
  static const int cloud[][2] = {{5, 3}, {7, 4}, {4, 5}, {6, 5}, {3, 6}, {5, 6},
                                 {7, 6}, {8, 7}, {4, 7}, {6, 8}};
  for (const auto& p : cloud) img.setPixel(p[0], p[1], black);
  if (!img.save(argv[1], "PNG")) {
    std::fprintf(stderr, "makefit: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
