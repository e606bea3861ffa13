#include <gtest/gtest.h>

#include <QImage>
#include <random>

#include "shell/dirtydc.h"

namespace {

// Every pixel that differs between the images lies inside r.
bool ChangesInside(const QImage& before, const QImage& after, const QRect& r) {
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x)
      if (before.pixel(x, y) != after.pixel(x, y) && !r.contains(x, y)) return false;
  return true;
}

}  // namespace

// The window repaints only what a tick reports, so a pixel drawn outside the
// report would stay invisible until the window is uncovered.
TEST(DirtyDCTest, ReportsEveryChangedPixel) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coord(-30, 130), op(0, 7);
  for (int round = 0; round < 200; ++round) {
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage before = image;
    DirtyDC dc(image);
    for (int i = 0; i < 6; ++i) {
      const int x = coord(random), y = coord(random);
      switch (op(random)) {
        case 0: dc.SetPixel(x, y, RGB(255, 0, 0)); break;
        case 1: dc.MoveTo(x, y); break;
        case 2: dc.LineTo(x, y); break;
        case 3: dc.TextOut(x, y, "-0.400000"); break;
        case 4: dc.SetROP2(R2_NOT); break;
        case 6: {  // a tick's points
          const DC::Pixel points[2] = {{x, y, RGB(0, 255, 0)}, {y, x, RGB(0, 0, 255)}};
          dc.SetPixels(points, 2);
          break;
        }
        case 5: {  // a bifurcation column's rows, some beyond the image
          uint8_t mask[120] = {};
          for (int k = 0; k < 5; ++k) mask[random() % 120] = 1;
          dc.SetColumnPixels(x, mask, 120, RGB(255, 0, 0));
          break;
        }
        default: dc.SelectPen(RGB(0, 0, 255)); break;
      }
    }
    ASSERT_TRUE(ChangesInside(before, image, dc.dirty())) << "round " << round;
    EXPECT_TRUE(image.rect().contains(dc.dirty()) || dc.dirty().isEmpty());
  }
}

TEST(DirtyDCTest, ReportsOnlyWhatWasDrawn) {
  QImage image(100, 80, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    DirtyDC dc(image);
    dc.MoveTo(10, 10);  // moving draws nothing
    dc.SelectPen(RGB(0, 255, 0));
    EXPECT_TRUE(dc.dirty().isEmpty());
    dc.SetPixel(5, 6, RGB(255, 0, 0));
    dc.SetPixel(-3, 6, RGB(255, 0, 0));  // clipped away
    EXPECT_EQ(dc.dirty(), QRect(5, 6, 1, 1));
    dc.MoveTo(20, 30);
    dc.LineTo(12, 40);
    EXPECT_EQ(dc.dirty(), QRect(QPoint(5, 6), QPoint(20, 40)));
  }
  DirtyDC dc(image);
  dc.FillWhite();
  EXPECT_EQ(dc.dirty(), image.rect());
}
