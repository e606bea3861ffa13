#include "engine/tonemap.h"

#include <algorithm>
#include <cmath>
#include <vector>

uint64_t ReferenceCount(const uint64_t* sums, size_t n) {
  std::vector<uint64_t> hit;
  hit.reserve(n);
  for (size_t i = 0; i < n; ++i)
    if (sums[i]) hit.push_back(sums[i]);
  if (hit.empty()) return 0;
  const size_t k = std::min(hit.size() - 1, size_t(std::floor(kTonePercentile * double(hit.size() - 1))));
  std::nth_element(hit.begin(), hit.begin() + std::ptrdiff_t(k), hit.end());
  return hit[k];
}

void ToneLevels(const uint64_t* counts, uint16_t width, uint16_t height, int supersample,
                const ToneSettings& tone, std::vector<double>& levels) {
  const int s = std::clamp(supersample, 1, kMaxSupersample);
  const size_t cellsWide = size_t(width) * size_t(s);
  // Pass 1: the box sums, kept in the picture's rows as they are read back below.
  std::vector<uint64_t> sums(size_t(width) * height);
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x) {
      uint64_t c = 0;
      for (int dy = 0; dy < s; ++dy) {
        const uint64_t* row = counts + (y * s + size_t(dy)) * cellsWide + x * s;
        for (int dx = 0; dx < s; ++dx) c += row[dx];
      }
      sums[y * width + x] = c;
    }
  const double reference = double(ReferenceCount(sums.data(), sums.size()));
  const double exposure = tone.exposure > 0 && std::isfinite(tone.exposure) ? tone.exposure : 1.0;
  const double gamma = tone.gamma > 0 && std::isfinite(tone.gamma) ? tone.gamma : 1.0;
  // Counts as parts of the reference: the picture of a run four times as long is
  // the same, its counts and the reference four times as large.
  const double perCount = reference > 0 ? kToneRange / reference : 0.0;
  const double scale = exposure / std::log1p(kToneRange);
  levels.resize(sums.size());
  for (size_t i = 0; i < sums.size(); ++i) {
    const uint64_t c = sums[i];
    levels[i] = c == 0 ? -1.0
                       : std::pow(std::min(1.0, scale * std::log1p(double(c) * perCount)),
                                  1.0 / gamma);
  }
}

void ToneMap(const uint64_t* counts, uint16_t width, uint16_t height, int supersample,
             const ToneSettings& tone, uint32_t* pixels, size_t stride) {
  const ColorMap& map = tone.map ? *tone.map : DefaultColorMap();
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = ColorMapPixel(map, i);
  const uint32_t background = tone.hasBackground ? 0xff000000u | (tone.background & 0xffffffu)
                                                 : lut[0];
  std::vector<double> levels;
  ToneLevels(counts, width, height, supersample, tone, levels);
  for (size_t y = 0; y < height; ++y) {
    uint32_t* out = pixels + y * stride;
    const double* t = levels.data() + y * width;
    for (size_t x = 0; x < width; ++x)
      out[x] = t[x] < 0 ? background : lut[std::clamp(int(std::lround(255.0 * t[x])), 0, 255)];
  }
}
