// Depth and light on density pictures, on synthetic counts and depth layers
// whose right answer is known.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/colormap.h"
#include "engine/shade.h"
#include "view/3d.h"

namespace {

constexpr uint16_t kW = 24, kH = 24;

// Every pixel hit as often, its depth that of the plane depth(x, y) = a x + b y.
struct Plane {
  std::vector<uint64_t> counts = std::vector<uint64_t>(size_t(kW) * kH, 100);
  DepthLayer depth;
  Plane(double a, double b) {
    depth.wide = DepthBlocks(kW);
    depth.high = DepthBlocks(kH);
    // A block's depth is the plane's at its centre.
    for (int y = 0; y < depth.high; ++y)
      for (int x = 0; x < depth.wide; ++x) {
        const double at = a * (kDepthBlock * x + 0.5) + b * (kDepthBlock * y + 0.5);
        depth.cells.push_back({std::llround(100 * at * kDepthUnits), 100});
      }
  }
  uint32_t Centre(DensityShade shade) const {
    std::vector<uint32_t> px(size_t(kW) * kH);
    ToneSettings tone;
    tone.map = FindColorMap("grey");
    ShadeDensity(counts.data(), depth, kW, kH, 1, tone, shade, px.data(), kW);
    return px[size_t(kH / 2) * kW + kW / 2] & 0xffffff;
  }
};

int Grey(uint32_t p) { return int(p & 0xff); }

// A plane that faces the light over the viewer's left shoulder (its depth falls
// to the right and downwards: it recedes up and to the left) is lit brighter than one turned away from it, and
// brighter than one facing the eye; none comes out brighter than unshaded.
TEST(Shade, SolidLightsAPlaneFacingTheLightBrightest) {
  const uint32_t plain = Plane(0, 0).Centre(DensityShade::kNone);
  const int facing = Grey(Plane(-0.64, -0.79).Centre(DensityShade::kSolid));
  const int flat = Grey(Plane(0, 0).Centre(DensityShade::kSolid));
  const int away = Grey(Plane(0.64, 0.79).Centre(DensityShade::kSolid));
  EXPECT_GT(facing, flat);
  EXPECT_GT(flat, away);
  EXPECT_GT(away, 0) << "the ambient share";
  EXPECT_LE(flat, Grey(plain) + 1);
  EXPECT_EQ(Plane(0.64, 0.79).Centre(DensityShade::kNone), plain) << "kNone is ToneMap alone";
}

// Fog: of two halves as dense, the nearer (smaller depth) is brighter; pixels
// without a hit keep the background.
TEST(Shade, DepthFogsTheFartherPixels) {
  std::vector<uint64_t> counts(size_t(kW) * kH, 50);
  DepthLayer depth;
  depth.wide = DepthBlocks(kW);
  depth.high = DepthBlocks(kH);
  for (int y = 0; y < depth.high; ++y)
    for (int x = 0; x < depth.wide; ++x) {
      const bool near = x < depth.wide / 2;
      depth.cells.push_back({std::llround(50 * (near ? -100.0 : 100.0) * kDepthUnits), 50});
    }
  counts[0] = 0;  // the top left pixel: no hit
  depth.cells[0] = {};
  ToneSettings tone;
  tone.map = FindColorMap("grey");
  tone.hasBackground = true;
  tone.background = 0x203040;
  std::vector<uint32_t> px(size_t(kW) * kH);
  ShadeDensity(counts.data(), depth, kW, kH, 1, tone, DensityShade::kDepth, px.data(), kW);
  const int nearGrey = Grey(px[10 * kW + 2]), farGrey = Grey(px[10 * kW + kW - 3]);
  EXPECT_GT(nearGrey, farGrey + 100);
  EXPECT_EQ(px[0] & 0xffffff, 0x203040u);
}

// An eye's turn leaves the view's origin in place and moves a point nearer than
// it to the right for the left eye (negative turn), to the left for the right.
TEST(Shade, TurnedProjectionTurnsAboutThePictureCentre) {
  three t{};
  RESET3DCONTEXT(&t, 4);
  TRANSLATION(&t, 0, 0, 0);
  auto project = [&](double angle, double x, double y, double z) {
    three c = t;
    TurnedProjection(t, angle, c.PMatrix);
    int16_t X = 0, Y = 0;
    TRANSFORM(&c, x, y, z, &X, &Y);
    return std::pair<int, int>(X, Y);
  };
  const double half = 3 * M_PI / 180;
  for (double a : {-half, half}) EXPECT_EQ(project(a, 0, 0, 0), std::make_pair(0, 0));
  // World z points at the eye in the standard view: (0, 0, 10) lies nearer.
  EXPECT_GT(project(-half, 0, 0, 10).first, 2);
  EXPECT_LT(project(half, 0, 0, 10).first, -2);
  EXPECT_EQ(project(-half, 0, 0, 10).second, 0);
  // No turn is the view's own projection.
  three own = t;
  PREPAREDRAWING(&own);
  double p[16];
  TurnedProjection(t, 0, p);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], own.PMatrix[i]) << i;
}

TEST(Shade, AnaglyphIsLeftRedRightCyan) {
  const uint32_t left[2] = {0xffffffffu, 0xff000000u};
  const uint32_t right[2] = {0xff000000u, 0xff808080u};
  uint32_t out[2];
  Anaglyph(left, 2, right, 2, 2, 1, out, 2);
  EXPECT_EQ(out[0] & 0xffffff, 0xff0000u);
  EXPECT_EQ(out[1] & 0xffffff, 0x008080u);
}

// Each eye's rows land in their own half, whatever the strides.
TEST(Shade, PairPutsTheLeftEyeOnTheLeft) {
  const uint32_t left[6] = {1, 2, 0, 3, 4, 0}, right[4] = {5, 6, 7, 8};
  uint32_t out[10] = {};
  ComposeStereo(DensityStereo::kPair, left, 3, right, 2, 2, 2, out, 5);
  const uint32_t expected[10] = {1, 2, 5, 6, 0, 3, 4, 7, 8, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  EXPECT_EQ(StereoWidth(DensityStereo::kPair, 2), 4);
  EXPECT_EQ(StereoWidth(DensityStereo::kAnaglyph, 2), 2);
}

}  // namespace
