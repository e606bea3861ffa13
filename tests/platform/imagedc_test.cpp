#include "platform/imagedc.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <set>
#include <utility>
#include <vector>

namespace {

// Text needs a GUI application; the first test that draws text makes one.
void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "imagedc_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

QImage WhiteImage(int w, int h, QImage::Format format = QImage::Format_RGB32) {
  QImage image(w, h, format);
  image.fill(Qt::white);
  return image;
}

bool IsWhite(const QImage& image, int x, int y) {
  return (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
}

using Pixels = std::set<std::pair<int, int>>;

Pixels NonWhite(const QImage& image) {
  Pixels out;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!IsWhite(image, x, y)) out.insert({x, y});
  return out;
}

TEST(ImageDCTest, SetPixelWritesTheColourAndClipsOutside) {
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
    QImage image = WhiteImage(8, 6, format);
    ImageDC dc(image);
    dc.SetPixel(3, 2, RGB(255, 0, 0));
    dc.SetPixel(0, 5, RGB(1, 2, 3));
    // Outside the image: ignored, never a write beside the buffer.
    for (auto [x, y] : std::vector<std::pair<int, int>>{
             {-1, 0}, {8, 0}, {0, 6}, {0, -1}, {40000, 3}, {-40000, -40000}})
      dc.SetPixel(x, y, kBlack);
    EXPECT_EQ(image.pixel(3, 2) & 0xFFFFFF, 0xFF0000u);  // COLORREF red is the low byte
    EXPECT_EQ(image.pixel(0, 5) & 0xFFFFFF, 0x010203u);
    EXPECT_EQ(NonWhite(image), (Pixels{{3, 2}, {0, 5}}));
  }
}

struct LineCase {
  int x0, y0, x1, y1;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << "(" << c.x0 << "," << c.y0 << ") to (" << c.x1 << "," << c.y1 << ")";
}

class ImageDCLineTest : public ::testing::TestWithParam<LineCase> {};

// A line on the image has exactly the pixels RasterLine gives (inside the image),
// so the end pixel is left out, and the end becomes the current position.
TEST_P(ImageDCLineTest, DrawsTheRasterLineWithoutItsEnd) {
  const LineCase c = GetParam();
  QImage image = WhiteImage(20, 16);
  ImageDC dc(image);
  dc.SelectPen(RGB(0, 0, 255));
  dc.MoveTo(c.x0, c.y0);
  dc.LineTo(c.x1, c.y1);

  Pixels expected;
  RasterLine(c.x0, c.y0, c.x1, c.y1, [&](int x, int y) {
    if (x >= 0 && x < 20 && y >= 0 && y < 16) expected.insert({x, y});
  });
  EXPECT_EQ(NonWhite(image), expected);
  if (c.x1 >= 0 && c.x1 < 20 && c.y1 >= 0 && c.y1 < 16) {
    EXPECT_TRUE(IsWhite(image, c.x1, c.y1)) << "end pixel drawn";
  }
  for (const auto& [x, y] : expected) EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, 0x0000FFu);

  // The next line starts where this one ended.
  QImage next = WhiteImage(20, 16);
  ImageDC dc2(next);
  dc2.MoveTo(c.x0, c.y0);
  dc2.LineTo(c.x1, c.y1);
  next.fill(Qt::white);
  dc2.LineTo(c.x1, c.y1 + 1);
  if (c.x1 >= 0 && c.x1 < 20 && c.y1 >= 0 && c.y1 < 16) {
    EXPECT_EQ(NonWhite(next), (Pixels{{c.x1, c.y1}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, ImageDCLineTest,
                         ::testing::Values(LineCase{0, 0, 5, 0},      // horizontal
                                           LineCase{3, 9, 3, 2},      // vertical, upwards
                                           LineCase{1, 1, 13, 6},     // shallow
                                           LineCase{15, 2, 11, 14},   // steep, leftwards
                                           LineCase{-5, -3, 10, 12},  // starts outside
                                           LineCase{4, 4, 4, 4},      // empty
                                           LineCase{2, 8, 30, 8}));   // leaves the image

TEST(ImageDCTest, LineFarOutsideAndHugeCoordinatesDrawNothingHarmful) {
  QImage image = WhiteImage(10, 10);
  ImageDC dc(image);
  dc.MoveTo(-30000, -30000);
  dc.LineTo(-20000, 30000);  // entirely left of the image
  dc.MoveTo(2000000000, -2000000000);
  dc.LineTo(-2000000000, 2000000000);  // wraps to 16 bits; must not overflow
  dc.MoveTo(0, 0);
  dc.LineTo(0, 3);
  EXPECT_EQ(NonWhite(image), (Pixels{{0, 0}, {0, 1}, {0, 2}}));
}

TEST(ImageDCTest, SelectPenAndSetRop2ReturnThePreviousOnes) {
  QImage image = WhiteImage(4, 4);
  ImageDC dc(image);
  EXPECT_EQ(dc.SelectPen(RGB(9, 8, 7)), kBlack);  // a fresh DC has the black pen
  EXPECT_EQ(dc.SelectPen(kWhite), RGB(9, 8, 7));
  EXPECT_EQ(dc.SetROP2(R2_NOT), R2_COPYPEN);
  EXPECT_EQ(dc.SetROP2(R2_COPYPEN), R2_NOT);
}

// The zoom outline: drawn with R2_NOT it shows the complement of the picture under
// it whatever the pen, and drawn twice it restores the picture exactly.
TEST(ImageDCTest, NotRopInvertsAndTwiceRestores) {
  QImage image(32, 24, QImage::Format_RGB32);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) image.setPixel(x, y, qRgb(x * 7, y * 10, (x * y) & 255));
  const QImage original = image.copy();

  ImageDC dc(image);
  dc.SelectPen(RGB(255, 0, 0));
  dc.SetROP2(R2_NOT);
  auto outline = [&] {
    dc.MoveTo(3, 4);
    dc.LineTo(25, 4);
    dc.LineTo(25, 20);
    dc.LineTo(3, 20);
    dc.LineTo(3, 4);
  };
  outline();
  for (auto [x, y] : std::vector<std::pair<int, int>>{{3, 4}, {10, 4}, {25, 12}, {3, 15}}) {
    const QRgb o = original.pixel(x, y), p = image.pixel(x, y);
    EXPECT_EQ(qRed(p), 255 - qRed(o));
    EXPECT_EQ(qGreen(p), 255 - qGreen(o));
    EXPECT_EQ(qBlue(p), 255 - qBlue(o));
  }
  EXPECT_EQ(image.pixel(10, 10), original.pixel(10, 10));  // inside: untouched
  EXPECT_NE(image, original);
  outline();
  EXPECT_EQ(image, original);
}

TEST(ImageDCTest, FillWhiteClearsEverything) {
  QImage image(7, 5, QImage::Format_RGB32);
  image.fill(Qt::black);
  ImageDC dc(image);
  dc.FillWhite();
  EXPECT_TRUE(NonWhite(image).empty());
}

TEST(ImageDCTest, TextOutWritesDarkGlyphsOnWhiteAtItsTopLeft) {
  EnsureApplication();
  QImage image(120, 60, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 200));  // not white: the text box must come out white
  ImageDC dc(image);
  dc.TextOut(30, 20, "xyz");

  const QFontMetrics metrics(ImageDC::TextFont());
  const int w = metrics.horizontalAdvance(QStringLiteral("xyz"));
  const int h = metrics.height();
  ASSERT_GT(w, 0);
  int dark = 0, white = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) {
      const QRgb p = image.pixel(x, y);
      const bool inBox = x >= 30 && x < 30 + w && y >= 20 && y < 20 + h;
      if (!inBox) {
        ASSERT_EQ(p & 0xFFFFFF, 0x0000C8u) << "drawn outside the text box at " << x << "," << y;
        continue;
      }
      if (qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100) ++dark;
      if ((p & 0xFFFFFF) == 0xFFFFFF) ++white;
    }
  EXPECT_GT(dark, 10);   // the glyphs
  EXPECT_GT(white, 50);  // the opaque background
}

TEST(ImageDCTest, EmptyOrNullTextDrawsNothing) {
  EnsureApplication();
  QImage image = WhiteImage(20, 20);
  image.fill(Qt::black);
  ImageDC dc(image);
  dc.TextOut(2, 2, "");
  dc.TextOut(2, 2, nullptr);
  dc.TextOut(-500, -500, "far away");
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, 0u);
}

}  // namespace
