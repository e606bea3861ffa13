#include "platform/imagedc.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>

namespace {

QRgb ToRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Device coordinates are 16-bit, as on the platform the drawing was made for: a
// value beyond that range keeps only its low 16 bits. This also bounds the work
// of one LineTo.
int Coord16(int v) { return int(int16_t(uint16_t(unsigned(v)))); }

}  // namespace

ImageDC::ImageDC(QImage& image) : image_(image) { TakeBits(); }

void ImageDC::TakeBits() {
  width_ = image_.width();
  height_ = image_.height();
  const QImage::Format f = image_.format();
  const bool words = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
                     f == QImage::Format_ARGB32_Premultiplied;
  bits_ = words && !image_.isNull() ? image_.bits() : nullptr;  // detaches once, here
  stride_ = image_.bytesPerLine();
}

void ImageDC::SetPixel(int x, int y, COLORREF color) {
  if (unsigned(x) >= unsigned(width_) || unsigned(y) >= unsigned(height_)) return;
  if (bits_) {
    *Pixel32(x, y) = ToRgb(color);  // opaque: the same word in all three formats
  } else {
    image_.setPixel(x, y, ToRgb(color));
  }
}

void ImageDC::SetPixels(const Pixel* pixels, int n) {
  if (!bits_) {
    for (int i = 0; i < n; ++i) ImageDC::SetPixel(pixels[i].x, pixels[i].y, pixels[i].color);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const Pixel& p = pixels[i];
    if (unsigned(p.x) < unsigned(width_) && unsigned(p.y) < unsigned(height_))
      *Pixel32(p.x, p.y) = ToRgb(p.color);
  }
}

void ImageDC::SetColumnPixels(int x, const uint8_t* mask, int rows, COLORREF color) {
  if (unsigned(x) >= unsigned(width_)) return;
  const int n = rows < height_ ? rows : height_;
  if (!bits_) {
    DC::SetColumnPixels(x, mask, n, color);
    return;
  }
  const QRgb rgb = ToRgb(color);
  for (int y = 0; y < n; ++y)
    if (mask[y]) *Pixel32(x, y) = rgb;
}

COLORREF ImageDC::SelectPen(COLORREF color) {
  const COLORREF old = pen_;
  pen_ = color;
  return old;
}

void ImageDC::MoveTo(int x, int y) {
  curX_ = Coord16(x);
  curY_ = Coord16(y);
}

void ImageDC::PlotPen(int x, int y) {
  if (!image_.valid(x, y)) return;
  if (rop_ == R2_NOT) {
    const QRgb p = image_.pixel(x, y);
    image_.setPixel(x, y, qRgb(255 - qRed(p), 255 - qGreen(p), 255 - qBlue(p)));
  } else {
    image_.setPixel(x, y, ToRgb(pen_));
  }
}

void ImageDC::LineTo(int x, int y) {
  x = Coord16(x);
  y = Coord16(y);
  // Every pixel of the line lies in the box of its two ends; a box beside the
  // image draws nothing.
  const bool outside = std::max(curX_, x) < 0 || std::min(curX_, x) >= image_.width() ||
                       std::max(curY_, y) < 0 || std::min(curY_, y) >= image_.height();
  if (!outside) RasterLine(curX_, curY_, x, y, [this](int px, int py) { PlotPen(px, py); });
  curX_ = x;
  curY_ = y;
}

namespace {
void (*gBeforeFonts)() = nullptr;
}  // namespace

void ImageDC::SetBeforeFonts(void (*before)()) { gBeforeFonts = before; }

QFont ImageDC::TextFont() {
  if (gBeforeFonts) gBeforeFonts();
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(12);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

void ImageDC::TextOut(int x, int y, const char* text) {
  if (text == nullptr || *text == '\0' || image_.isNull()) return;
  // The texts are single-byte characters.
  const QString s = QString::fromLatin1(text);
  const QFont font = TextFont();
  const QFontMetrics metrics(font);
  QPainter painter(&image_);
  painter.setFont(font);
  // Opaque background: the text box is white first, as the default DC draws text.
  painter.fillRect(x, y, metrics.horizontalAdvance(s), metrics.height(), Qt::white);
  painter.setPen(Qt::black);
  painter.drawText(x, y + metrics.ascent(), s);
  painter.end();
  TakeBits();
}

int ImageDC::SetROP2(int mode) {
  const int old = rop_;
  rop_ = mode;
  return old;
}

void ImageDC::FillWhite() {
  image_.fill(Qt::white);
  TakeBits();
}
