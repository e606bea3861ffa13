// Colours as the model stores them (the orbit palette) and every DC draws them.
#pragma once

#include <cstdint>

using COLORREF = uint32_t;  // red in the lowest byte, then green, then blue

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16;
}
constexpr uint8_t GetRValue(COLORREF c) { return uint8_t(c); }
constexpr uint8_t GetGValue(COLORREF c) { return uint8_t(c >> 8); }
constexpr uint8_t GetBValue(COLORREF c) { return uint8_t(c >> 16); }

inline constexpr COLORREF kBlack = RGB(0, 0, 0);
inline constexpr COLORREF kWhite = RGB(255, 255, 255);
