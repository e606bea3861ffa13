#include "tools/cli/png.h"
#include "tools/png_reader.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <QImage>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A picture with something in every band: white with a diagonal, fine shades
// and a few colours, so that the filtered rows differ from row to row.
QImage Picture(int w, int h, QImage::Format format) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = 0xffffffffu;
      if ((x + y) % 97 == 0) c = 0xff2040c0u;
      if (x % 13 == 0 && y % 7 == 0) c = 0xff000000u | uint32_t((x * 7 + y * 3) & 0xffffff);
      image.setPixel(x, y, c);
    }
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(2835);
  return format == QImage::Format_RGB32 ? image : image.convertToFormat(format);
}

QByteArray Encoded(const QImage& image, PngRows rows, unsigned threads) {
  QByteArray out;
  std::string reason;
  EXPECT_TRUE(EncodePng(image, out, reason, rows, threads)) << reason;
  return out;
}

// The file's pixels as libpng reads them: R, G, B bytes, the rows from the top.
std::vector<unsigned char> LibpngPixels(const QByteArray& file, int& w, int& h) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  std::vector<unsigned char> pixels;
  if (!png_image_begin_read_from_memory(&img, file.constData(), size_t(file.size()))) {
    ADD_FAILURE() << img.message;
    return pixels;
  }
  img.format = PNG_FORMAT_RGB;
  pixels.resize(PNG_IMAGE_SIZE(img));
  EXPECT_TRUE(png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr)) << img.message;
  w = int(img.width);
  h = int(img.height);
  return pixels;
}

std::vector<unsigned char> RgbOf(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  std::vector<unsigned char> out;
  for (int y = 0; y < rgb.height(); ++y)
    out.insert(out.end(), rgb.constScanLine(y), rgb.constScanLine(y) + 3 * rgb.width());
  return out;
}

}  // namespace

// The bytes depend on the picture and the filter only: the same on 1 and 4
// threads; libpng and Qt read back the picture's own pixels and resolution, for
// pictures of one band, of many bands and of a last band cut short, from either
// layout of the pixels.
TEST(PngTest, BandsOnAnyThreadsDecodeToThePicture) {
  const struct {
    int w, h;
    QImage::Format format;
  } cases[] = {
      {1, 1, QImage::Format_RGB32},        {37, 5, QImage::Format_RGB32},
      {3000, 301, QImage::Format_RGB32},   {3000, 301, QImage::Format_RGB888},
      {20000, 7, QImage::Format_RGB32},    {500, 260, QImage::Format_ARGB32},
  };
  for (const auto& c : cases)
    for (PngRows rows : {PngRows::kUp, PngRows::kNone}) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " format " +
                   std::to_string(int(c.format)) + (rows == PngRows::kUp ? " up" : " none"));
      const QImage image = Picture(c.w, c.h, c.format);
      const QByteArray one = Encoded(image, rows, 1);
      EXPECT_EQ(Encoded(image, rows, 4), one);
      int w = 0, h = 0;
      EXPECT_EQ(LibpngPixels(one, w, h), RgbOf(image));
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
      QImage back;
      ASSERT_TRUE(back.loadFromData(one, "PNG"));
      EXPECT_EQ(RgbOf(back), RgbOf(image));
      EXPECT_EQ(back.dotsPerMeterX(), 3780);
      EXPECT_EQ(back.dotsPerMeterY(), 2835);
    }
}

namespace {

// The filter type that starts each row of the file, read from its IDAT data.
std::vector<int> RowFilters(const QByteArray& file, int w, int h) {
  QByteArray z;
  for (qsizetype at = 8; at + 12 <= file.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData() + at);
    const qsizetype n = qsizetype(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    if (std::memcmp(p + 4, "IDAT", 4) == 0) z.append(file.constData() + at + 8, n);
    at += n + 12;
  }
  std::vector<unsigned char> raw(size_t(h) * (3 * size_t(w) + 1));
  uLongf size = uLongf(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(z.constData()),
                       uLong(z.size())),
            Z_OK);
  EXPECT_EQ(size, raw.size());
  std::vector<int> filters;
  for (int y = 0; y < h; ++y) filters.push_back(raw[size_t(y) * (3 * size_t(w) + 1)]);
  return filters;
}

}  // namespace

// Drawings filter every row against the row above; density pictures filter none.
TEST(PngTest, RowsFilteredAsAsked) {
  const QImage image = Picture(2000, 300, QImage::Format_RGB32);
  EXPECT_EQ(RowFilters(Encoded(image, PngRows::kUp, 3), 2000, 300), std::vector<int>(300, 2));
  EXPECT_EQ(RowFilters(Encoded(image, PngRows::kNone, 3), 2000, 300), std::vector<int>(300, 0));
}

TEST(PngTest, NoPictureIsRefused) {
  QByteArray out;
  std::string reason;
  EXPECT_FALSE(EncodePng(QImage(), out, reason));
  EXPECT_EQ(reason, "no picture to encode");
}

// A 64-bit picture is a 16-bit RGB file whose samples, most significant byte
// first, are the picture's own, on any threads and either filter, over many bands.
TEST(PngTest, SixteenBitPicturesKeepEverySample) {
  const int w = 3000, h = 50;
  QImage image(w, h, QImage::Format_RGBX64);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint64_t*>(image.scanLine(y));
    for (int x = 0; x < w; ++x)
      row[x] = uint64_t((x * 37 + y) & 0xffff) | uint64_t((x * 7919 + 3 * y) & 0xffff) << 16 |
               uint64_t((65535 - x * 13 - y * 101) & 0xffff) << 32 | uint64_t(0xffff) << 48;
  }
  for (PngRows rows : {PngRows::kUp, PngRows::kNone}) {
    const QByteArray one = Encoded(image, rows, 1);
    EXPECT_EQ(Encoded(image, rows, 4), one);
    const RawPng raw = LibpngRaw(one);
    EXPECT_EQ(raw.depth, 16);
    EXPECT_EQ(raw.colour, PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(raw.w, png_uint_32(w));
    ASSERT_EQ(raw.rows.size(), size_t(h));
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const uint64_t*>(image.constScanLine(y));
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          const unsigned char* s = raw.rows[size_t(y)].data() + 6 * x + 2 * c;
          if ((unsigned(s[0]) << 8 | s[1]) != ((row[x] >> (16 * c)) & 0xffff) && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c;
        }
    }
    EXPECT_EQ(wrong, 0);
  }
}
