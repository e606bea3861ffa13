// An abstract device context: what the view drawing needs from a surface.
// The program implements it on a QImage; tests record the calls.
#pragma once

#include <cstdint>

#include "model/colour.h"

// Raster operations for pens.
enum : int { R2_NOT = 6, R2_COPYPEN = 13 };

// A fresh DC has the black pen, raster operation R2_COPYPEN, the current position at
// (0, 0), black text on an opaque white background, aligned at its top left corner.
// Coordinates are client pixels; anything outside the surface is clipped.
class DC {
 public:
  virtual ~DC() = default;
  virtual void SetPixel(int x, int y, COLORREF color) = 0;
  // Selects a solid pen of width 1 in this colour; returns the previous pen's colour.
  virtual COLORREF SelectPen(COLORREF color) = 0;
  virtual void MoveTo(int x, int y) = 0;
  // A line from the current position to (x, y), without the end pixel; the end
  // becomes the current position.
  virtual void LineTo(int x, int y) = 0;
  virtual void TextOut(int x, int y, const char* text) = 0;
  // Returns the previous raster operation. R2_NOT inverts the pixels under the pen.
  virtual int SetROP2(int mode) = 0;
  // Fills the whole client area with white.
  virtual void FillWhite() = 0;

  // Many pixels at once, as SetPixel for each in order would set them.
  struct Pixel {
    int x, y;
    COLORREF color;
  };
  virtual void SetPixels(const Pixel* pixels, int n) {
    for (int i = 0; i < n; ++i) SetPixel(pixels[i].x, pixels[i].y, pixels[i].color);
  }

  // A column at once: sets pixel (x, y) to color for every y < rows whose
  // mask[y] is nonzero, as SetPixel would (clipped alike), in no particular order.
  // Only for DCs that answer HasColumnWrites() with true; the others get SetPixel
  // for every point, in the order the points come.
  virtual bool HasColumnWrites() const { return false; }
  virtual void SetColumnPixels(int x, const uint8_t* mask, int rows, COLORREF color) {
    for (int y = 0; y < rows; ++y)
      if (mask[y]) SetPixel(x, y, color);
  }
};

// The pixels of the line from (x0, y0) to (x1, y1) as LineTo draws them (Bresenham,
// end pixel excluded), in drawing order. Every DC implementation uses this, so that
// a picture is the same on every surface.
template <class Plot>
void RasterLine(int x0, int y0, int x1, int y1, Plot&& plot) {
  const int dx = x1 > x0 ? x1 - x0 : x0 - x1;
  const int dy = y1 > y0 ? y1 - y0 : y0 - y1;
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int err = dx - dy;
  int x = x0, y = y0;
  while (x != x1 || y != y1) {
    plot(x, y);
    const int e2 = 2 * err;
    if (e2 > -dy) { err -= dy; x += sx; }
    if (e2 < dx) { err += dx; y += sy; }
  }
}
