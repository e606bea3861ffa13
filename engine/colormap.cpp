/*
 * Looks colour maps up by name in the ColorMaps table and turns their float entries into opaque
 * 32-bit pixels.
 */
#include "engine/colormap.h"

#include <cmath>
#include <string>

const ColorMap* FindColorMap(std::string_view name) {
  for (const ColorMap& m : ColorMaps())
    if (name == m.name) return &m;
  return nullptr;
}

const ColorMap& DefaultColorMap() {
  static const ColorMap& map = *FindColorMap(kDefaultColorMap);
  return map;
}

const char* ColorMapNames() {
  // Built once, on the first call, so the returned pointer stays valid afterwards.
  static const std::string names = [] {
    std::string s;
    for (const ColorMap& m : ColorMaps()) s += (s.empty() ? "" : ", ") + std::string(m.name);
    return s;
  }();
  return names.c_str();
}

uint32_t ColorMapPixel(const ColorMap& map, int i) {
  i = i < 0 ? 0 : i > 255 ? 255 : i;
  uint32_t pixel = 0xff000000u;
  for (int c = 0; c < 3; ++c) {
    const float v = map.rgb[i][c];
    const long byte = std::lround(double(v < 0 ? 0 : v > 1 ? 1 : v) * 255.0);
    // Red is shifted by 16, green by 8, blue by 0.
    pixel |= uint32_t(byte) << (16 - 8 * c);
  }
  return pixel;
}
