#include "engine/tonemap.h"

#include <algorithm>
#include <cmath>
#include <vector>

void ToneMap(const uint64_t* counts, uint16_t width, uint16_t height, int supersample,
             const ToneSettings& tone, uint32_t* pixels, size_t stride) {
  const int s = std::clamp(supersample, 1, kMaxSupersample);
  const ColorMap& map = tone.map ? *tone.map : DefaultColorMap();
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = ColorMapPixel(map, i);
  const uint32_t background = tone.hasBackground ? 0xff000000u | (tone.background & 0xffffffu)
                                                 : lut[0];
  const size_t cellsWide = size_t(width) * size_t(s);
  // Pass 1: the box sums, kept in the picture's rows as they are read back below.
  std::vector<uint64_t> sums(size_t(width) * height);
  uint64_t top = 0;
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x) {
      uint64_t c = 0;
      for (int dy = 0; dy < s; ++dy) {
        const uint64_t* row = counts + (y * s + size_t(dy)) * cellsWide + x * s;
        for (int dx = 0; dx < s; ++dx) c += row[dx];
      }
      sums[y * width + x] = c;
      top = std::max(top, c);
    }
  const double exposure = tone.exposure > 0 && std::isfinite(tone.exposure) ? tone.exposure : 1.0;
  const double gamma = tone.gamma > 0 && std::isfinite(tone.gamma) ? tone.gamma : 1.0;
  const double scale = top > 0 ? exposure / std::log1p(double(top)) : 0.0;
  for (size_t y = 0; y < height; ++y) {
    uint32_t* out = pixels + y * stride;
    for (size_t x = 0; x < width; ++x) {
      const uint64_t c = sums[y * width + x];
      if (c == 0) {
        out[x] = background;
        continue;
      }
      const double t = std::pow(std::min(1.0, scale * std::log1p(double(c))), 1.0 / gamma);
      out[x] = lut[std::clamp(int(std::lround(255.0 * t)), 0, 255)];
    }
  }
}
