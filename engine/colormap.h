// Colour maps for density pictures, 256 entries each, from their published tables
// (engine/colormaps.cpp, written by scripts/colormaps: a new map is one name in its
// list). Entry 0 is the colour of the fewest hits, 255 of the most.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct ColorMap {
  const char* name;         // "inferno"
  const float (*rgb)[3];    // 256 entries of red, green, blue in [0, 1]
};

// Every map, in the table's order (the order of menus and help texts).
std::span<const ColorMap> ColorMaps();
// The map a density picture gets unless told otherwise: dark to light.
inline constexpr std::string_view kDefaultColorMap = "inferno";
const ColorMap& DefaultColorMap();

// The map of that name (lower case, as in the table), or null.
const ColorMap* FindColorMap(std::string_view name);
// The names in the table's order, separated by ", ", for messages and help texts.
const char* ColorMapNames();

// Entry i (0..255) as a 32-bit pixel 0xffRRGGBB, each channel rounded to 8 bits.
uint32_t ColorMapPixel(const ColorMap& map, int i);
