#include "engine/tonescale.h"

#include <algorithm>
#include <cmath>

#include "engine/splat.h"

ToneCurve ToneCurve::Of(double reference, const ToneSettings& tone) {
  const double exposure = tone.exposure > 0 && std::isfinite(tone.exposure) ? tone.exposure : 1.0;
  const double gamma = tone.gamma > 0 && std::isfinite(tone.gamma) ? tone.gamma : 1.0;
  ToneCurve c;
  // Counts as parts of the reference: the picture of a run four times as long is
  // the same, its counts and the reference four times as large.
  c.perCount = reference > 0 ? kToneRange / reference : 0.0;
  c.scale = exposure / std::log1p(kToneRange);
  c.invGamma = 1.0 / gamma;
  return c;
}

double ToneCurve::Level(double count) const {
  return std::pow(std::min(1.0, scale * std::log1p(count * perCount)), invGamma);
}

int ToneCurve::Entry(double count) const {
  return std::clamp(int(std::lround(255.0 * Level(count))), 0, 255);
}

std::vector<uint64_t> PixelSums(const uint64_t* counts, uint16_t width, uint16_t height,
                                int supersample) {
  const int s = std::clamp(supersample, 1, kMaxSupersample);
  const size_t cellsWide = size_t(width) * size_t(s);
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
  return sums;
}

CountScale CountScaleOf(bool lines, bool byTime) {
  if (!lines) return {1, "visits per pixel"};
  return {kLineUnit, byTime ? "steps per pixel" : "length per pixel"};
}

std::vector<BarLabel> ColourBarLabels(const ToneExtent& extent, const ToneSettings& tone,
                                      uint64_t unit, int minGap) {
  std::vector<BarLabel> kept;
  if (extent.reference == 0 || unit == 0) return kept;
  const ToneCurve curve = ToneCurve::Of(double(extent.reference), tone);
  // The candidates: from the power of ten at or below one raw count up to the
  // first that saturates (its level is 1) or the largest count, in units.
  struct Candidate {
    double value;
    int entry, rank;  // rank: -1 the top, 0 powers of ten, 1 fives, 2 twos
  };
  std::vector<Candidate> all;
  const double u = double(unit);
  int e = int(std::floor(std::log10(1.0 / u)));
  for (bool top = false; !top && e < 30; ++e) {
    const struct {
      int m, rank;
    } kinds[] = {{1, 0}, {2, 2}, {5, 1}};
    for (const auto& k : kinds) {
      // m / 10^-e: the decimal as written (0.2, not 0.2000000000000000111).
      const double value = e < 0 ? k.m / std::pow(10.0, -e) : k.m * std::pow(10.0, e);
      const double raw = value * u;
      if (raw < 1) continue;  // no pixel has less than one raw count
      if (raw > double(extent.largest)) {
        top = true;
        break;
      }
      top = curve.Level(raw) >= 1.0;
      all.push_back({value, curve.Entry(raw), top ? -1 : k.rank});
      if (top) break;
    }
  }
  for (int rank = -1; rank <= 2; ++rank)
    for (const Candidate& c : all) {
      if (c.rank != rank) continue;
      const bool roomy = std::none_of(kept.begin(), kept.end(), [&](const BarLabel& b) {
        return std::abs(b.entry - c.entry) < std::max(minGap, 1);
      });
      if (roomy) kept.push_back({c.value, c.entry});
    }
  std::sort(kept.begin(), kept.end(), [](const BarLabel& a, const BarLabel& b) {
    return a.entry < b.entry || (a.entry == b.entry && a.value < b.value);
  });
  return kept;
}
