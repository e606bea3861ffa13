#include "engine/tonemap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/tonescale.h"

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

void ToneMap(const uint64_t* counts, uint16_t width, uint16_t height, int supersample,
             const ToneSettings& tone, uint32_t* pixels, size_t stride) {
  const int s = std::clamp(supersample, 1, kMaxSupersample);
  const ColorMap& map = tone.map ? *tone.map : DefaultColorMap();
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = ColorMapPixel(map, i);
  const uint32_t background = tone.hasBackground ? 0xff000000u | (tone.background & 0xffffffu)
                                                 : lut[0];
  // Pass 1: the box sums, kept in the picture's rows as they are read back below.
  const std::vector<uint64_t> sums = PixelSums(counts, width, height, s);
  const ToneCurve curve =
      ToneCurve::Of(double(ReferenceCount(sums.data(), sums.size())), tone);
  for (size_t y = 0; y < height; ++y) {
    uint32_t* out = pixels + y * stride;
    for (size_t x = 0; x < width; ++x) {
      const uint64_t c = sums[y * width + x];
      if (c == 0) {
        out[x] = background;
        continue;
      }
      out[x] = lut[curve.Entry(double(c))];
    }
  }
}
