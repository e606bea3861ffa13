// A device context over a QImage that the caller owns: the view drawing paints
// straight into the image, pixel by pixel, so that the picture is the same as on
// any other DC (lines go through RasterLine).
#pragma once

#include <QFont>
#include <QImage>

#include "view/dc.h"


class ImageDC : public DC {
 public:
  // The image must have a 32-bit or 24-bit RGB format (Format_RGB32, Format_ARGB32,
  // Format_RGB888, ...). It must outlive the DC.
  explicit ImageDC(QImage& image);

  void SetPixel(int x, int y, COLORREF color) override;
  COLORREF SelectPen(COLORREF color) override;
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void TextOut(int x, int y, const char* text) override;
  int SetROP2(int mode) override;
  void FillWhite() override;
  void SetPixels(const Pixel* pixels, int n) override;
  bool HasColumnWrites() const override { return true; }
  void SetColumnPixels(int x, const uint8_t* mask, int rows, COLORREF color) override;

  // The font TextOut writes with: a fixed 12-pixel monospace face, not anti-aliased,
  // so that a picture does not depend on the screen's font settings.
  static QFont TextFont();
  // Fonts need Qt's application object. A program that makes it only when it is
  // needed sets this; TextFont calls it first.
  static void SetBeforeFonts(void (*before)());

 private:
  // One pixel of a line: the pen colour, or the inverse of the pixel for R2_NOT.
  void PlotPen(int x, int y);

  // The pixel words of a 32-bit image, written directly (no detach, no format
  // dispatch per pixel); null for other formats, which go through QImage.
  void TakeBits();
  uint32_t* Pixel32(int x, int y) const {
    return reinterpret_cast<uint32_t*>(bits_ + size_t(y) * size_t(stride_)) + x;
  }

  QImage& image_;
  uchar* bits_ = nullptr;
  qsizetype stride_ = 0;
  int width_ = 0, height_ = 0;
  COLORREF pen_ = kBlack;
  int rop_ = R2_COPYPEN;
  int curX_ = 0;
  int curY_ = 0;
};
