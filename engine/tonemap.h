// Density counts to a picture: a box filter over the supersampled cells, a log
// scale, exposure and gamma, a colour map (engine/colormap.h), and the background
// where nothing landed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/colormap.h"

// Cells per pixel along each axis at most.
inline constexpr int kMaxSupersample = 4;

// How counts become a picture.
struct ToneSettings {
  const ColorMap* map = nullptr;  // null: the default map
  double gamma = 1.0;             // t^(1/gamma): above 1 lifts the sparse parts
  double exposure = 1.0;          // above 1 the scale's top comes below the reference
  bool hasBackground = false;     // else the map's entry 0
  uint32_t background = 0;        // 0xRRGGBB
};

// The scale's reference: the count that this fraction of the pixels hit stay at
// or below (not the largest, which a few hot pixels set and which grows faster
// than the rest as a run goes on), and how many of its parts the log scale spans.
inline constexpr double kTonePercentile = 0.995;
inline constexpr double kToneRange = 1000;

// The kTonePercentile quantile of the nonzero values of sums[0..n) (the lower one
// where it falls between two); 0 when none is.
uint64_t ReferenceCount(const uint64_t* sums, size_t n);

// Writes width x height pixels (0xffRRGGBB) to pixels, `stride` pixels per row,
// from counts of (width * supersample) x (height * supersample) cells: each
// pixel sums its supersample^2 cells; a pixel with no hit is the background, any
// other the map's entry round(255 * t) with t = min(1, exposure * log(1 + R * c /
// ref) / log(1 + R))^(1/gamma), c per pixel, ref = ReferenceCount of the pixels'
// sums, R = kToneRange. So the picture depends on the counts' proportions only:
// longer runs of the same attractor look alike, only smoother.
// With extent, the reference and the largest pixel's count are left there too
// (engine/tonescale.h: what a colour bar of the picture needs).
struct ToneExtent;
void ToneMap(const uint64_t* counts, uint16_t width, uint16_t height, int supersample,
             const ToneSettings& tone, uint32_t* pixels, size_t stride,
             ToneExtent* extent = nullptr);

// The same picture at 16 bits a channel, for print and further processing: t as
// above, taken between the map's two nearest entries (linearly) instead of
// rounded to one of its 256, so that smooth gradients stay smooth; each channel
// round(65535 * value). Each pixel a 64-bit word: red in bits 0-15, green 16-31,
// blue 32-47, 0xffff in 48-63 (the layout of Qt's 64-bit RGBX on x86-64); the
// background's 8-bit channels times 257. The 8-bit picture's channels differ from
// these' high bytes by at most half the map's largest step between entries, and
// a level (grey: 1 level).
void ToneMap16(const uint64_t* counts, uint16_t width, uint16_t height, int supersample,
               const ToneSettings& tone, uint64_t* pixels, size_t stride);

// ToneMap's level t of each pixel (width x height, row-major), or -1 where
// nothing landed: the brightness a colour-by picture gives its hues.
void TonePixelLevels(const uint64_t* counts, uint16_t width, uint16_t height, int supersample,
                     const ToneSettings& tone, std::vector<double>& levels);
