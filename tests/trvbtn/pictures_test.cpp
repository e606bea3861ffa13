// The library's pictures: the committed files are what the generator draws, every
// number the buttons look up is there, and the faces have their edges and glyphs.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QImage Lib(int n) {
  return QImage(QStringLiteral(":/trvbtn/%1.png").arg(n)).convertToFormat(QImage::Format_RGB32);
}

TEST(Pictures, CommittedFilesAreWhatTheGeneratorDraws) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  ASSERT_EQ(QProcess::execute(QStringLiteral(TRVBTN_MAKEPICTURES), {out.path()}), 0);
  const QDir committed(QStringLiteral(TRVBTN_PICTURES)), drawn(out.path());
  const QStringList names = drawn.entryList({"*.png"}, QDir::Files, QDir::Name);
  EXPECT_EQ(committed.entryList({"*.png"}, QDir::Files, QDir::Name), names);
  for (const QString& name : names)
    EXPECT_EQ(QImage(committed.filePath(name)), QImage(drawn.filePath(name)))
        << name.toStdString() << ": run trvbtn_makepictures trvbtn/pictures";
}

TEST(Pictures, EveryLookOfEveryIdIsThere) {
  for (int id : {0, 1, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26})
    for (int base : {1000, 3000, 5000}) EXPECT_FALSE(Lib(base + id).isNull()) << base + id;
  for (int n : {2000, 4000, 6000, 100, 101, 102}) EXPECT_FALSE(Lib(n).isNull()) << n;
  EXPECT_EQ(Lib(1001).size(), QSize(150, 150));
  EXPECT_EQ(Lib(102).size(), QSize(24, 24));
  EXPECT_EQ(Lib(4000), Lib(2000));  // the small set has no pressed look
}

// The z-rotation buttons turn opposite ways: 16's arrow is 14's mirrored (the glyph
// is centred on column 7), in every look.
TEST(Pictures, TheTwoTurningButtonsShowOppositeTurns) {
  const QRgb black = qRgb(0, 0, 0);
  for (int look : {1000, 3000, 5000}) {
    SCOPED_TRACE(look);
    const QImage clockwise = Lib(look + 14), anticlockwise = Lib(look + 16);
    ASSERT_EQ(clockwise.size(), anticlockwise.size());
    EXPECT_NE(clockwise, anticlockwise);
    const int shift = look == 3000 ? 1 : 0;  // the pressed glyph lies one pixel on
    int glyph = 0;
    for (int y = 2; y < 13; ++y)
      for (int x = 2; x < 13; ++x) {
        const bool a = clockwise.pixel(x + shift, y + shift) == black;
        const bool b = anticlockwise.pixel(14 - x + shift, y + shift) == black;
        EXPECT_EQ(a, b) << x << "," << y;
        glyph += a;
      }
    EXPECT_GT(glyph, 20);
  }
}

// The focused look is the normal one with a dotted ring just inside its edges: the
// focus mark. Nothing else differs.
TEST(Pictures, TheFocusedLookCarriesAFocusMark) {
  const QRgb black = qRgb(0, 0, 0), light = qRgb(192, 192, 192);
  for (int id : {0, 1, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26}) {
    SCOPED_TRACE(id);
    const QImage n = Lib(1000 + id), f = Lib(5000 + id);
    ASSERT_EQ(n.size(), f.size());
    const int inset = id == 1 ? 3 : 1;
    const int right = n.width() - 2 - inset, bottom = n.height() - 2 - inset;
    int marks = 0;
    for (int y = 0; y < n.height(); ++y)
      for (int x = 0; x < n.width(); ++x) {
        if (n.pixel(x, y) == f.pixel(x, y)) continue;
        const bool ring = (x == inset || x == right) && y >= inset && y <= bottom;
        const bool rim = (y == inset || y == bottom) && x >= inset && x <= right;
        EXPECT_TRUE((ring || rim) && n.pixel(x, y) == light && f.pixel(x, y) == black)
            << x << "," << y;
        ++marks;
      }
    EXPECT_GT(marks, n.width());
  }
}

// A normal face: light grey, white top and left edge, two dark grey pixels at bottom
// and right. Pressed: dark grey, two black pixels at top and left, one light grey
// pixel at bottom and right, and the glyph one pixel right and down.
TEST(Pictures, FacesHaveTheirEdgesAndThePressedGlyphMoves) {
  const QRgb white = qRgb(255, 255, 255), light = qRgb(192, 192, 192),
             dark = qRgb(128, 128, 128), black = qRgb(0, 0, 0);
  for (int id : {0, 10, 11, 12, 13, 14, 15, 25, 26}) {
    SCOPED_TRACE(id);
    const QImage n = Lib(1000 + id), p = Lib(3000 + id);
    ASSERT_EQ(n.size(), QSize(16, 16));
    ASSERT_EQ(p.size(), QSize(16, 16));
    for (int i = 0; i < 14; ++i) {
      EXPECT_EQ(n.pixel(i, 0), white);
      EXPECT_EQ(n.pixel(0, i), white);
      EXPECT_EQ(p.pixel(i, 0), black);
      EXPECT_EQ(p.pixel(1, i), black);
    }
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(n.pixel(i, 15), dark);
      EXPECT_EQ(n.pixel(14, i), dark);
      EXPECT_EQ(p.pixel(i, 15), light);
      EXPECT_EQ(p.pixel(15, i), light);
    }
    int glyph = 0;
    for (int y = 1; y < 14; ++y)
      for (int x = 1; x < 14; ++x) {
        const QRgb c = n.pixel(x, y);
        EXPECT_TRUE(c == light || c == black);
        glyph += c == black;
        EXPECT_EQ(p.pixel(x + 1, y + 1), c == black ? black : dark) << x << "," << y;
      }
    EXPECT_GT(glyph, 8);
  }
}

}  // namespace
