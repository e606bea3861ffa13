// The tone map's scale read backwards, for a colour bar beside a density picture:
// which entry of the colour map a count gets, and nice counts at their entries.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/tonemap.h"

// A pixel's count to its entry of the colour map, exactly as ToneMap does it for
// the reference ref (ReferenceCount of the picture's pixel sums).
struct ToneCurve {
  double perCount = 0;  // kToneRange / ref
  double scale = 0;     // exposure / log(1 + kToneRange)
  double invGamma = 1;  // 1 / gamma

  static ToneCurve Of(double reference, const ToneSettings& tone);
  // t in [0, 1] of a count above 0, and its entry round(255 * t).
  double Level(double count) const;
  int Entry(double count) const;
};

// Each pixel's sum of its supersample^2 cells, the pixels' rows from the top.
std::vector<uint64_t> PixelSums(const uint64_t* counts, uint16_t width, uint16_t height,
                                int supersample);
// What ToneMap found of a picture's pixels: its reference (ReferenceCount of
// their sums) and the largest sum.
struct ToneExtent {
  uint64_t reference = 0, largest = 0;
};

// What a density's counts are, for a colour bar: raw counts of one unit and the
// unit's name.
struct CountScale {
  uint64_t unit = 1;
  const char* caption = "visits per pixel";
};
// Points count visits; line splats kLineUnit a cell's length, or a step's time.
CountScale CountScaleOf(bool lines, bool byTime);

// One label of the bar: a count, in units of `unit` raw counts, and its entry.
struct BarLabel {
  double value;
  int entry;
};

// Nice counts (1, 2, 5 times a power of ten, in units of `unit` raw counts per
// pixel: 1 for points, kLineUnit for line splats) from the least a pixel can have
// up to the picture's largest or the first that the map sends to its top,
// whichever comes first, each at its entry: that top one first, then powers of
// ten, fives and twos where they stay minGap entries from every other.
// Ascending. Empty for a picture without hits.
std::vector<BarLabel> ColourBarLabels(const ToneExtent& extent, const ToneSettings& tone,
                                      uint64_t unit, int minGap);
