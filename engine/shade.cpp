#include "engine/shade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/colormap.h"
#include "view/3d.h"

namespace {

// Blocks either side whose depths a block's smoothed depth takes in: a mean
// depth is noisy where few points landed, and its differences more so.
constexpr int kDepthRadius = 1;
// The fog: the farthest pixels keep this share of their colour; the near and far
// ends are these quantiles of the pixels' depths, so a few strays set neither.
constexpr double kFogFar = 0.15;
constexpr double kNearQuantile = 0.02, kFarQuantile = 0.98;
// The light: towards the lamp, up and to the left behind the viewer (x right, y
// down, depth away from the eye); the share of light every pixel has; the
// highlight's strength and sharpness.
constexpr double kLight[3] = {-0.45, -0.55, -0.70};
constexpr double kAmbient = 0.2;
constexpr double kSpecular = 0.35;
constexpr double kShininess = 24;

uint8_t Channel(uint32_t p, int shift) { return uint8_t(p >> shift); }

double Luma(uint32_t p) {
  return 0.299 * Channel(p, 16) + 0.587 * Channel(p, 8) + 0.114 * Channel(p, 0);
}

uint8_t Clamp8(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

uint32_t Rgb(double r, double g, double b) {
  return 0xff000000u | uint32_t(Clamp8(r)) << 16 | uint32_t(Clamp8(g)) << 8 | Clamp8(b);
}

// The pixels' depths (w x h): each block's mean over the blocks within
// kDepthRadius of it, then between the four blocks nearest to each pixel
// (bilinear, over those that have a depth); NaN where none has.
std::vector<double> SmoothDepth(const DepthLayer& d, int w, int h) {
  std::vector<double> depth(size_t(w) * size_t(h), NAN);
  const int bw = d.wide, bh = d.high;
  if (bw != DepthBlocks(w) || bh != DepthBlocks(h) || d.cells.size() != size_t(bw) * size_t(bh))
    return depth;
  std::vector<double> block(d.cells.size(), NAN);
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      double s = 0, c = 0;
      for (int v = std::max(0, y - kDepthRadius); v <= std::min(bh - 1, y + kDepthRadius); ++v)
        for (int u = std::max(0, x - kDepthRadius); u <= std::min(bw - 1, x + kDepthRadius); ++u) {
          const DepthCell& cell = d.cells[size_t(v) * bw + u];
          s += double(cell.sum);
          c += double(cell.hits);
        }
      if (c > 0) block[size_t(y) * bw + x] = s / c / kDepthUnits;
    }
  for (int y = 0; y < h; ++y) {
    const double fy = (y + 0.5) / kDepthBlock - 0.5;
    const int y0 = int(std::floor(fy));
    const double ty = fy - y0;
    for (int x = 0; x < w; ++x) {
      const double fx = (x + 0.5) / kDepthBlock - 0.5;
      const int x0 = int(std::floor(fx));
      const double tx = fx - x0;
      double s = 0, c = 0;
      for (int k = 0; k < 4; ++k) {
        const int u = x0 + (k & 1), v = y0 + (k >> 1);
        if (u < 0 || v < 0 || u >= bw || v >= bh) continue;
        const double b = block[size_t(v) * bw + u];
        if (!std::isfinite(b)) continue;
        const double weight = ((k & 1) ? tx : 1 - tx) * ((k >> 1) ? ty : 1 - ty);
        s += weight * b;
        c += weight;
      }
      if (c > 0) depth[size_t(y) * w + x] = s / c;
    }
  }
  return depth;
}

// The quantile q of the finite values among those of lit pixels.
double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  const size_t k = std::min(v.size() - 1, size_t(std::lround(q * double(v.size() - 1))));
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
  return v[k];
}

// The slope of the depth along one axis at a pixel: central where both
// neighbours have a depth, one-sided where one has, flat where none has.
double Slope(double before, double at, double after) {
  const bool b = std::isfinite(before), a = std::isfinite(after);
  if (b && a) return 0.5 * (after - before);
  if (a) return after - at;
  if (b) return at - before;
  return 0;
}

}  // namespace

bool ParseShade(std::string_view name, DensityShade& out) {
  if (name == "none") out = DensityShade::kNone;
  else if (name == "depth") out = DensityShade::kDepth;
  else if (name == "solid") out = DensityShade::kSolid;
  else return false;
  return true;
}

bool ParseStereo(std::string_view name, DensityStereo& out) {
  if (name == "off") out = DensityStereo::kOff;
  else if (name == "anaglyph") out = DensityStereo::kAnaglyph;
  else if (name == "pair") out = DensityStereo::kPair;
  else return false;
  return true;
}

void TurnedProjection(const three& t, double angle, double* projection) {
  three c = t;
  // About the view's origin, not the image of the world's: no shift around it.
  c.transx = c.transy = c.transz = 0;
  if (angle != 0) ROTATION(&c, 'y', angle);
  PREPAREDRAWING(&c);
  std::memcpy(projection, c.PMatrix, sizeof c.PMatrix);
}

void ShadeDensity(const uint64_t* counts, const DepthLayer& depth, uint16_t width,
                  uint16_t height, int supersample, const ToneSettings& tone, DensityShade shade,
                  uint32_t* pixels, size_t stride, ToneExtent* extent) {
  ToneMap(counts, width, height, supersample, tone, pixels, stride, extent);
  if (shade == DensityShade::kNone) return;
  const int w = width, h = height, s = std::clamp(supersample, 1, kMaxSupersample);
  const size_t cellsWide = size_t(w) * size_t(s);
  std::vector<uint8_t> lit(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint64_t c = 0;
      for (int dy = 0; dy < s; ++dy)
        for (int dx = 0; dx < s; ++dx) c += counts[(size_t(y) * s + dy) * cellsWide + size_t(x) * s + dx];
      lit[size_t(y) * w + x] = c != 0;
    }
  const std::vector<double> d = SmoothDepth(depth, w, h);
  // The background as ToneMap paints it.
  const uint32_t bg = tone.hasBackground ? tone.background & 0xffffffu
                                         : ColorMapPixel(tone.map ? *tone.map : DefaultColorMap(), 0);
  const double bgc[3] = {double(Channel(bg, 16)), double(Channel(bg, 8)), double(Channel(bg, 0))};
  auto mix = [&](uint32_t p, double f, double add) {
    return Rgb(bgc[0] + (Channel(p, 16) - bgc[0]) * f + add,
               bgc[1] + (Channel(p, 8) - bgc[1]) * f + add,
               bgc[2] + (Channel(p, 0) - bgc[2]) * f + add);
  };

  if (shade == DensityShade::kDepth) {
    std::vector<double> seen;
    for (size_t i = 0; i < lit.size(); ++i)
      if (lit[i] && std::isfinite(d[i])) seen.push_back(d[i]);
    const double nearD = Quantile(seen, kNearQuantile), farD = Quantile(seen, kFarQuantile);
    const double span = farD - nearD;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t i = size_t(y) * w + x;
        if (!lit[i]) continue;
        const double t = !std::isfinite(d[i]) ? 0.5
                         : span > 0           ? std::clamp((d[i] - nearD) / span, 0.0, 1.0)
                                              : 0.0;
        uint32_t& p = pixels[size_t(y) * stride + x];
        p = mix(p, 1 - (1 - kFogFar) * t, 0);
      }
    return;
  }

  const double ln = std::sqrt(kLight[0] * kLight[0] + kLight[1] * kLight[1] + kLight[2] * kLight[2]);
  const double L[3] = {kLight[0] / ln, kLight[1] / ln, kLight[2] / ln};
  // Halfway between the light and the eye (straight ahead, against the depth).
  double H[3] = {L[0], L[1], L[2] - 1};
  const double hn = std::sqrt(H[0] * H[0] + H[1] * H[1] + H[2] * H[2]);
  for (double& c : H) c /= hn;
  auto at = [&](int x, int y) {
    return x < 0 || y < 0 || x >= w || y >= h ? double(NAN) : d[size_t(y) * w + x];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      if (!lit[i]) continue;
      double n[3] = {0, 0, -1};  // facing the eye where no depth is known
      if (std::isfinite(d[i])) {
        // The depth's surface z = d(x, y): its normal towards the eye.
        n[0] = Slope(at(x - 1, y), d[i], at(x + 1, y));
        n[1] = Slope(at(x, y - 1), d[i], at(x, y + 1));
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + 1);
        for (double& c : n) c /= len;
      }
      const double diffuse = std::max(0.0, n[0] * L[0] + n[1] * L[1] + n[2] * L[2]);
      const double half = std::max(0.0, n[0] * H[0] + n[1] * H[1] + n[2] * H[2]);
      uint32_t& p = pixels[size_t(y) * stride + x];
      // The highlight is as strong as the density is bright, so sparse parts
      // do not glint.
      const double gloss = kSpecular * std::pow(half, kShininess) * Luma(p);
      p = mix(p, kAmbient + (1 - kAmbient) * diffuse, gloss);
    }
}

void Anaglyph(const uint32_t* left, size_t leftStride, const uint32_t* right,
              size_t rightStride, uint16_t width, uint16_t height, uint32_t* out,
              size_t outStride) {
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x) {
      const double l = Luma(left[y * leftStride + x]), r = Luma(right[y * rightStride + x]);
      out[y * outStride + x] = Rgb(l, r, r);
    }
}

void ComposeStereo(DensityStereo stereo, const uint32_t* left, size_t leftStride,
                   const uint32_t* right, size_t rightStride, uint16_t width, uint16_t height,
                   uint32_t* out, size_t outStride) {
  if (stereo == DensityStereo::kAnaglyph)
    return Anaglyph(left, leftStride, right, rightStride, width, height, out, outStride);
  for (size_t y = 0; y < height; ++y) {
    std::memcpy(out + y * outStride, left + y * leftStride, sizeof(uint32_t) * width);
    if (stereo == DensityStereo::kPair)
      std::memcpy(out + y * outStride + width, right + y * rightStride, sizeof(uint32_t) * width);
  }
}
