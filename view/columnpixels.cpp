/*
 * Gathers one column's rows as bytes, optionally packs them into bits, and draws from whichever
 * form is held.
 */
#include "view/columnpixels.h"

void ColumnPixels::Reset(int rows) {
  rows_ = rows < 0 ? 0 : rows;
  mask_.assign(size_t(rows_), 0);
  bits_.clear();
  stray_.clear();
}

void ColumnPixels::Pack() {
  bits_.assign((size_t(rows_) + 63) / 64, 0);
  for (size_t y = 0; y < size_t(rows_); ++y)
    bits_[y / 64] |= uint64_t(mask_[y] != 0) << (y % 64);
  // Swapping with an empty vector frees the bytes; clear() would keep the capacity.
  std::vector<uint8_t>().swap(mask_);
}

void ColumnPixels::Draw(DC& dc, int x, COLORREF color) const {
  // Empty bits_ means not packed, or zero rows, where mask_ is empty too.
  if (bits_.empty()) {
    dc.SetColumnPixels(x, mask_.data(), rows_, color);
  } else {
    std::vector<uint8_t> mask(static_cast<size_t>(rows_));
    for (size_t y = 0; y < mask.size(); ++y) mask[y] = uint8_t(bits_[y / 64] >> (y % 64) & 1);
    dc.SetColumnPixels(x, mask.data(), rows_, color);
  }
  for (int y : stray_) dc.SetPixel(x, y, color);
}
