#include "view/columnpixels.h"

void ColumnPixels::Reset(int rows) {
  rows_ = rows < 0 ? 0 : rows;
  mask_.assign(size_t(rows_), 0);
  stray_.clear();
}

void ColumnPixels::Draw(DC& dc, int x, COLORREF color) const {
  dc.SetColumnPixels(x, mask_.data(), rows_, color);
  for (int y : stray_) dc.SetPixel(x, y, color);
}
