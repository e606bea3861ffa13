#include "engine/tonemap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/tonescale.h"

uint64_t ReferenceCount(const uint64_t* sums, size_t n) {
  size_t hits = 0;
  uint64_t top = 0;
  for (size_t i = 0; i < n; ++i)
    if (sums[i]) {
      ++hits;
      top = std::max(top, sums[i]);
    }
  if (hits == 0) return 0;
  const size_t k = std::min(hits - 1, size_t(std::floor(kTonePercentile * double(hits - 1))));
  // The k-th smallest of the nonzero sums, from 0: [lo, hi] narrowed to the bin
  // of a histogram that holds it, pass after pass, until it is one value. No
  // copy of the sums, which for a large picture would be as large as they.
  constexpr int kBinBits = 16;
  std::vector<uint32_t> bins(size_t(1) << kBinBits);
  uint64_t lo = 1, hi = top;
  while (lo < hi) {
    int shift = 0;  // bins of 2^shift values span [lo, hi]
    while (shift < 64 - kBinBits && ((hi - lo) >> shift) >= (uint64_t(1) << kBinBits)) ++shift;
    std::fill(bins.begin(), bins.end(), 0u);
    size_t below = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t v = sums[i];
      if (v == 0 || v > hi) continue;
      if (v < lo)
        ++below;
      else
        ++bins[size_t((v - lo) >> shift)];
    }
    size_t b = 0, seen = below;
    while (seen + bins[b] <= k) seen += bins[b++];
    lo += uint64_t(b) << shift;
    hi = std::min(hi, lo + ((uint64_t(1) << shift) - 1));
  }
  return lo;
}

namespace {

// The pixels' levels: calls background(x, y) for a pixel no orbit hit and
// level(x, y, t) with t in [0, 1] (the map's position) for any other.
template <class Background, class Level>
void ToneLevels(const uint64_t* counts, uint16_t width, uint16_t height, int supersample,
                const ToneSettings& tone, ToneExtent* extent, Background&& background,
                Level&& level) {
  const int s = std::clamp(supersample, 1, kMaxSupersample);
  // Pass 1: the box sums, kept in the picture's rows as they are read back below;
  // one cell a pixel is its own sum (no copy of a large picture's counts).
  std::vector<uint64_t> boxes;
  if (s > 1) boxes = PixelSums(counts, width, height, s);
  const uint64_t* sums = s > 1 ? boxes.data() : counts;
  const size_t n = size_t(width) * height;
  const uint64_t reference = ReferenceCount(sums, n);
  if (extent) {
    extent->reference = reference;
    extent->largest = n == 0 ? 0 : *std::max_element(sums, sums + n);
  }
  const ToneCurve curve = ToneCurve::Of(double(reference), tone);
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x) {
      const uint64_t c = sums[y * width + x];
      if (c == 0)
        background(x, y);
      else
        level(x, y, curve.Level(double(c)));
    }
}

}  // namespace

void ToneMap(const uint64_t* counts, uint16_t width, uint16_t height, int supersample,
             const ToneSettings& tone, uint32_t* pixels, size_t stride, ToneExtent* extent) {
  const ColorMap& map = tone.map ? *tone.map : DefaultColorMap();
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = ColorMapPixel(map, i);
  const uint32_t background = tone.hasBackground ? 0xff000000u | (tone.background & 0xffffffu)
                                                 : lut[0];
  ToneLevels(
      counts, width, height, supersample, tone, extent,
      [&](size_t x, size_t y) { pixels[y * stride + x] = background; },
      [&](size_t x, size_t y, double t) {
        pixels[y * stride + x] = lut[std::clamp(int(std::lround(255.0 * t)), 0, 255)];
      });
}

void ToneMap16(const uint64_t* counts, uint16_t width, uint16_t height, int supersample,
               const ToneSettings& tone, uint64_t* pixels, size_t stride) {
  const ColorMap& map = tone.map ? *tone.map : DefaultColorMap();
  const auto word = [](double r, double g, double b) {
    const auto channel = [](double u) {
      return uint64_t(std::lround(std::clamp(u, 0.0, 1.0) * 65535.0));
    };
    return channel(r) | channel(g) << 16 | channel(b) << 32 | uint64_t(0xffff) << 48;
  };
  const uint32_t bg = tone.background;
  const uint64_t background =
      tone.hasBackground
          ? word(((bg >> 16) & 0xff) / 255.0, ((bg >> 8) & 0xff) / 255.0, (bg & 0xff) / 255.0)
          : word(map.rgb[0][0], map.rgb[0][1], map.rgb[0][2]);
  ToneLevels(
      counts, width, height, supersample, tone, nullptr,
      [&](size_t x, size_t y) { pixels[y * stride + x] = background; },
      [&](size_t x, size_t y, double t) {
        const double at = std::clamp(255.0 * t, 0.0, 255.0);
        const int i = std::min(int(at), 254);
        const double f = at - i;
        const float* a = map.rgb[i];
        const float* b = map.rgb[i + 1];
        pixels[y * stride + x] =
            word(a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2]));
      });
}

void TonePixelLevels(const uint64_t* counts, uint16_t width, uint16_t height, int supersample,
                     const ToneSettings& tone, std::vector<double>& levels) {
  levels.assign(size_t(width) * height, -1.0);
  ToneLevels(
      counts, width, height, supersample, tone, nullptr, [](size_t, size_t) {},
      [&](size_t x, size_t y, double t) { levels[y * width + x] = t; });
}
