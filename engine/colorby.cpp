/*
 * Turns per-cell hit counts and fixed-point value sums into a picture whose hue is each pixel's
 * mean quantity and whose strength is its density level. ToneMapColored gets the levels, folds
 * each block of supersampled cells into one mean, and mixes colours last, since the range the
 * colour map spans comes from the whole picture's means. The scale passed in must be the one the
 * values were summed with.
 */
#include "engine/colorby.h"

#include <algorithm>
#include <cmath>

#include "engine/colormap.h"

namespace {

const struct {
  const char* name;
  ColorBy by;
} kNamed[] = {{"density", ColorBy::kDensity},
              {"speed", ColorBy::kSpeed},
              {"direction", ColorBy::kDirection},
              {"age", ColorBy::kAge}};

constexpr double kPi = 3.14159265358979323846;

// The q-quantile of v (v reordered).
double Quantile(std::vector<double>& v, double q) {
  // v must not be empty, as size() - 1 would wrap. The rank is rounded down: of 11 values, q =
  // 0.99 gives floor(9.9) = 9, the second largest.
  const size_t k = std::min(v.size() - 1, size_t(std::floor(q * double(v.size() - 1))));
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
  return v[k];
}

uint32_t Mix(uint32_t background, uint32_t colour, double t) {
  uint32_t out = 0xff000000u;
  // Each 8-bit channel is blended alone, so none carries into the next: from 0 towards 200 at t =
  // 0.25 gives 50.
  for (int shift = 0; shift <= 16; shift += 8) {
    const double b = double((background >> shift) & 0xff), c = double((colour >> shift) & 0xff);
    out |= uint32_t(std::clamp(std::lround(b + (c - b) * t), 0L, 255L)) << shift;
  }
  return out;
}

}  // namespace

bool ParseColorBy(std::string_view name, ColorByChoice& out) {
  for (const auto& n : kNamed)
    if (name == n.name) {
      out = {n.by, 0};
      return true;
    }
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    out = {ColorBy::kCoord, name[0]};
    return true;
  }
  return false;
}

std::string ColorByName(const ColorByChoice& c) {
  if (c.by == ColorBy::kCoord) return std::string(1, c.letter);
  for (const auto& n : kNamed)
    if (n.by == c.by) return n.name;
  return "density";
}

ValueScale AgeScale(uint64_t steps) {
  const double horizon = steps ? double(steps) : 0x1p32;
  // Index 0 stores as 0 and the orbit's middle as kValueUnits: with 1024 steps the scale is 8192,
  // so index 512 gives 4194304.
  return {0.0, 2 * kValueUnits / horizon};
}

ValueScale RangeScale(double lo, double hi) {
  ValueScale s;
  // NaN, infinite or reversed bounds leave the default scale, centred on 0.
  if (!(std::isfinite(lo) && std::isfinite(hi)) || hi < lo) return s;
  s.centre = 0.5 * (lo + hi);
  // A constant quantity: any scale that leaves room for its value's size.
  const double half = hi > lo ? 0.5 * (hi - lo) : std::max(1.0, std::fabs(s.centre));
  s.scale = kValueUnits / half;
  return s;
}

const ColorMap& DefaultColorByMap(ColorBy by) {
  return *FindColorMap(by == ColorBy::kDirection ? "twilight" : "viridis");
}

void ToneMapColored(const uint64_t* counts, const int64_t* values, ColorBy by,
                    const ValueScale& scale, uint16_t width, uint16_t height, int supersample,
                    const ToneSettings& tone, uint32_t* pixels, size_t stride, double* lo,
                    double* hi) {
  const int s = std::clamp(supersample, 1, kMaxSupersample);
  const ColorMap& map = tone.map ? *tone.map : DefaultColorByMap(by);
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = ColorMapPixel(map, i);
  const uint32_t background = 0xff000000u | (tone.hasBackground ? tone.background & 0xffffffu : 0);
  std::vector<double> levels;
  TonePixelLevels(counts, width, height, supersample, tone, levels);

  const size_t cellsWide = size_t(width) * size_t(s);
  const size_t cells = cellsWide * size_t(height) * size_t(s);
  const bool angle = by == ColorBy::kDirection;
  // Each pixel's mean: the quantity, or direction's angle in [-pi, pi].
  std::vector<double> means(size_t(width) * height, 0.0);
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x) {
      uint64_t c = 0;
      uint64_t a = 0, b = 0;  // the sums wrap as the engine's do
      for (int dy = 0; dy < s; ++dy) {
        // With width 100 and s = 2, the second cell row of pixel x = 3, y = 1 starts at (2 + 1) *
        // 200 + 6 = 606.
        const size_t row = (y * s + size_t(dy)) * cellsWide + x * s;
        for (int dx = 0; dx < s; ++dx) {
          c += counts[row + size_t(dx)];
          a += uint64_t(values[row + size_t(dx)]);
          if (angle) b += uint64_t(values[cells + row + size_t(dx)]);
        }
      }
      double& m = means[y * width + x];
      // atan2 needs only the ratio and signs of the two sums, so neither the count nor the scale
      // is divided out.
      if (angle)
        m = a == 0 && b == 0 ? 0.0 : std::atan2(double(int64_t(b)), double(int64_t(a)));
      else if (c)
        m = scale.Value(double(int64_t(a)) / double(c));
    }
  double from = -kPi, to = kPi;
  if (!angle) {
    // Pixels with a negative level are left out, or their placeholder mean of 0 would drag the
    // percentiles.
    std::vector<double> hit;
    for (size_t i = 0; i < means.size(); ++i)
      if (levels[i] >= 0 && std::isfinite(means[i])) hit.push_back(means[i]);
    if (!hit.empty()) {
      from = Quantile(hit, 0.01);
      to = Quantile(hit, 0.99);
    } else {
      from = to = 0;
    }
  }
  if (lo) *lo = from;
  if (hi) *hi = to;
  const double span = to - from;
  for (size_t y = 0; y < height; ++y) {
    uint32_t* out = pixels + y * stride;
    for (size_t x = 0; x < width; ++x) {
      const size_t i = y * width + x;
      if (levels[i] < 0) {
        out[x] = background;
        continue;
      }
      // A span of 0 takes the middle of the map, entry 128, instead of dividing by zero.
      const double h = span > 0 ? std::clamp((means[i] - from) / span, 0.0, 1.0) : 0.5;
      out[x] = Mix(background, lut[std::clamp(int(std::lround(255.0 * h)), 0, 255)], levels[i]);
    }
  }
}
