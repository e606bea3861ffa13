// Colour maps for density pictures: grey, inferno, magma, viridis and twilight,
// 256 entries each, from their published tables (engine/colormaps.cpp, written by
// scripts/colormaps). Entry 0 is the colour of the fewest hits, 255 of the most.
#pragma once

#include <cstdint>
#include <string_view>

struct ColorMap {
  const char* name;         // "inferno"
  const float (*rgb)[3];    // 256 entries of red, green, blue in [0, 1]
};

inline constexpr int kColorMapCount = 5;
// In the order above; the first dark-to-light map, inferno, is the usual choice.
extern const ColorMap kColorMaps[kColorMapCount];

// The map of that name (lower case, as above), or null.
const ColorMap* FindColorMap(std::string_view name);
// The names, separated by ", ", for messages and help texts.
const char* ColorMapNames();

// Entry i (0..255) as a 32-bit pixel 0xffRRGGBB, each channel rounded to 8 bits.
uint32_t ColorMapPixel(const ColorMap& map, int i);
