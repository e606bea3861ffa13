// The pixels of one bifurcation column, collected as a row mask and written at
// once: a tick's column and each column of a whole sweep alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "view/dc.h"

// The colour of a bifurcation diagram.
inline constexpr COLORREF kBifuColor = RGB(255, 0, 0);

// The pixels of one column: rows 0..heightpix-1 as a mask, and the rare rows
// outside the window (which the DC clips, unless its surface is taller).
class ColumnPixels {
 public:
  void Reset(int rows);
  void Add(int ypix) {
    if (unsigned(ypix) < unsigned(rows_)) {
      mask_[size_t(ypix)] = 1;
    } else {
      stray_.push_back(ypix);
    }
  }
  // The mask itself (rows bytes, 1 where a row is set), for writers that do the
  // range test themselves; Add stays the way for rows outside it.
  uint8_t* Mask() { return mask_.data(); }
  // Keeps the mask as bits from here on (an eighth of the room), for columns
  // that wait to be drawn; nothing is added afterwards.
  void Pack();
  // With one column write where the DC has them, else SetPixel row by row.
  void Draw(DC& dc, int x, COLORREF color) const;

 private:
  int rows_ = 0;
  std::vector<uint8_t> mask_;
  std::vector<uint64_t> bits_;  // the mask once packed
  std::vector<int> stray_;
};
