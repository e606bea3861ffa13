// Density counts to a picture: a box filter over the supersampled cells, a log
// scale, exposure and gamma, a colour map (engine/colormap.h), and the background
// where nothing landed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/colormap.h"

// Cells per pixel along each axis at most.
inline constexpr int kMaxSupersample = 4;

// How counts become a picture.
struct ToneSettings {
  const ColorMap* map = nullptr;  // null: the default map
  double gamma = 1.0;             // t^(1/gamma): above 1 lifts the sparse parts
  double exposure = 1.0;          // the log scale's top at (max count)^(1/exposure)
  bool hasBackground = false;     // else the map's entry 0
  uint32_t background = 0;        // 0xRRGGBB
};

// Writes width x height pixels (0xffRRGGBB) to pixels, `stride` pixels per row,
// from counts of (width * supersample) x (height * supersample) cells: each
// pixel sums its supersample^2 cells; a pixel with no hit is the background, any
// other the map's entry round(255 * t) with t = min(1, exposure * log(1 + c) /
// log(1 + max c))^(1/gamma), c and max c per pixel.
void ToneMap(const uint64_t* counts, uint16_t width, uint16_t height, int supersample,
             const ToneSettings& tone, uint32_t* pixels, size_t stride);
