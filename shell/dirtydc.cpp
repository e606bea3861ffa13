/*
 * Passes each drawing call to the wrapped ImageDC, then widens one bounding rectangle by the
 * pixels the call may have changed. No method here shrinks that rectangle, so it covers all
 * drawing since construction.
 */
#include "shell/dirtydc.h"

#include <QFontMetrics>
#include <QImage>
#include <algorithm>

DirtyDC::DirtyDC(QImage& image) : dc_(image), bounds_(image.rect()) {}

void DirtyDC::SetPixel(int x, int y, COLORREF color) {
  dc_.SetPixel(x, y, color);
  add(QRect(x, y, 1, 1));
}

void DirtyDC::SetPixels(const Pixel* pixels, int n) {
  dc_.SetPixels(pixels, n);
  for (int i = 0; i < n; ++i) add(QRect(pixels[i].x, pixels[i].y, 1, 1));
}

// Adds one strip from the first set row to the last, gaps included: a mask of 0,1,0,1,0 gives top
// 1, bottom 3 and a height of 3. An empty mask adds nothing.
void DirtyDC::SetColumnPixels(int x, const uint8_t* mask, int rows, COLORREF color) {
  dc_.SetColumnPixels(x, mask, rows, color);
  int top = -1, bottom = -1;
  for (int y = 0; y < rows; ++y)
    if (mask[y]) {
      if (top < 0) top = y;
      bottom = y;
    }
  if (top >= 0) add(QRect(x, top, 1, bottom - top + 1));
}

COLORREF DirtyDC::SelectPen(COLORREF color) { return dc_.SelectPen(color); }

void DirtyDC::MoveTo(int x, int y) {
  dc_.MoveTo(x, y);
  // Must match the position dc_ holds, because LineTo builds its box from it.
  curX_ = x;
  curY_ = y;
}

void DirtyDC::LineTo(int x, int y) {
  dc_.LineTo(x, y);
  // The end pixel is not drawn, but the box around both ends holds every pixel that is.
  if (x != curX_ || y != curY_)
    add(QRect(QPoint(std::min(x, curX_), std::min(y, curY_)),
              QPoint(std::max(x, curX_), std::max(y, curY_))));
  curX_ = x;
  curY_ = y;
}

void DirtyDC::TextOut(int x, int y, const char* text) {
  dc_.TextOut(x, y, text);
  const QFontMetrics metrics(ImageDC::TextFont());
  const QString s = QString::fromLatin1(text);
  // A margin for glyphs that reach past their advance.
  add(QRect(x, y, metrics.horizontalAdvance(s) + 2, metrics.height() + 1));
}

int DirtyDC::SetROP2(int mode) { return dc_.SetROP2(mode); }

void DirtyDC::FillWhite() {
  dc_.FillWhite();
  add(bounds_);
}
