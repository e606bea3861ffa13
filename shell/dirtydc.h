// A DC on a view's backing image that remembers which pixels it may have
// changed, so that the window repaints only that part after a tick.
#pragma once

#include <QRect>

#include "platform/imagedc.h"

class DirtyDC : public DC {
 public:
  explicit DirtyDC(QImage& image);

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

  // The changed part, clipped to the image; empty when nothing was drawn.
  QRect dirty() const { return dirty_; }

 private:
  // What lies outside the image was clipped away, not drawn.
  void add(const QRect& r) { dirty_ |= r & bounds_; }

  ImageDC dc_;
  QRect bounds_;
  QRect dirty_;
  int curX_ = 0;
  int curY_ = 0;
};
