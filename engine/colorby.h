// Colour by: a density picture whose brightness is the log density, as a plain
// one's, and whose hue is the mean, in each pixel, of a quantity of the steps
// that landed there, through a colour map.
//
//   speed      the step's length in the system's own coordinates (all of its
//              variables, not the projection): distance a step
//   direction  the angle of the step's motion on the picture, counterclockwise
//              from the right; its mean is the circular one (of cos and sin), and
//              0 and 2 pi meet, so a cyclic map (twilight) suits it
//   age        the step's index among its orbit's counted steps (0 first)
//   a letter   that variable's value at the step
//
// The engine adds each step's quantity, weighted as its count is (one for a
// point, the cell's share of its length for a line), into per-cell sums beside
// the counts (a layer only a colour-by run has). The sums are fixed-point whole
// numbers, so they add up to the same on any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tonemap.h"

enum class ColorBy : uint8_t { kDensity, kSpeed, kDirection, kAge, kCoord };

struct ColorByChoice {
  ColorBy by = ColorBy::kDensity;
  char letter = 0;  // kCoord: the variable's letter, 'a'..'z'
  bool operator==(const ColorByChoice&) const = default;
};

// "density", "speed", "direction", "age" or one letter a..z; false for anything else.
bool ParseColorBy(std::string_view name, ColorByChoice& out);
// The choice's name as ParseColorBy reads it.
std::string ColorByName(const ColorByChoice& c);

// Sums a run keeps per cell: two for direction (cos, sin), one for the others,
// none for density.
inline int ValueLayers(ColorBy by) {
  return by == ColorBy::kDensity ? 0 : by == ColorBy::kDirection ? 2 : 1;
}

// A quantity's fixed point: round((q - centre) * scale), kept within
// +-kValueBound. A run sets it so that the quantity's expected range spans
// +-kValueUnits; a rare value beyond 16 times that is held at the bound. A cell's
// sums then have room for 2^37 weighted hits (a line's cell length weighs
// kLineUnit).
inline constexpr double kValueUnits = double(1 << 22);
inline constexpr int64_t kValueBound = int64_t(1) << 26;

struct ValueScale {
  double centre = 0, scale = kValueUnits;
  int64_t Fix(double q) const {  // 0 for a value that is not finite
    const double f = (q - centre) * scale;
    if (!(f == f) || f >= double(kValueBound)) return f == f ? kValueBound : 0;
    if (f <= -double(kValueBound)) return -kValueBound;
    return RoundFixed(f);
  }
  // Half away from zero, inline (no library call): every path rounds alike.
  static int64_t RoundFixed(double f) { return int64_t(f >= 0 ? f + 0.5 : f - 0.5); }
  double Value(double fixedMean) const { return centre + fixedMean / scale; }
};

// Speed: the length of the step from prev to q (q[i * stride]) in the first
// `count` coordinates.
inline double StepLength(const double* prev, const double* q, size_t stride, int count) {
  double s = 0;
  for (int i = 0; i < count; ++i) {
    const double d = q[size_t(i) * stride] - prev[i];
    s += d * d;
  }
  return __builtin_sqrt(s);
}

// Age: the fixed point of step index k of an orbit of `steps` counted steps
// (0: no end, then of the first 2^32).
ValueScale AgeScale(uint64_t steps);
// The scale of values seen between lo and hi (a probe of the run).
ValueScale RangeScale(double lo, double hi);

// The colour-by picture, as ToneMap's but for the hue: `values` holds the run's
// value layers (layer k of the cells at k * cells), `scale` their fixed point.
// Each pixel's hue is its mean through the map: direction's angle over the whole
// map (cyclic), another quantity's from the 1st to the 99th percentile of the
// pixels' means. A pixel is the background mixed towards its hue by its log
// density level t; the background is black unless tone sets one. The mean
// quantity at the map's two ends goes to lo and hi (direction: -pi, pi).
void ToneMapColored(const uint64_t* counts, const int64_t* values, ColorBy by,
                    const ValueScale& scale, uint16_t width, uint16_t height, int supersample,
                    const ToneSettings& tone, uint32_t* pixels, size_t stride,
                    double* lo = nullptr, double* hi = nullptr);

// The map a colour-by picture takes when none is named: twilight for direction,
// viridis for the others (its dark end is still a colour against black).
const ColorMap& DefaultColorByMap(ColorBy by);
