// Depth and light for the density pictures of 3D views.
//
//   depth   fog: each pixel's colour fades towards the background the farther
//           its orbit points lie from the eye, so the near side stands out
//   solid   the pixels' mean depth taken as a surface, its normals by central
//           differences across the picture, lit by one lamp over the viewer's
//           left shoulder: Lambert's diffuse light plus a little specular
//           highlight, times the tone-mapped density
//
// Both read a run's depth layer: per pixel, the sum of the depths of the points
// that landed there (each step's own point, in line splats too) and their
// number. Depth is the view's own third coordinate (the 3D context's column 2:
// larger is farther from the eye), in fixed point, so that the sums are whole
// numbers that add up alike on any number of threads. Only a run asked for it
// keeps the layer; a plain density has none.
//
// Stereo: each eye's picture is a run of its own, the view turned by half the
// eye angle about its vertical axis through the picture's centre (left eye one
// way, right eye the other), either side by side (left eye's on the left, for
// parallel viewing) or as a red-cyan anaglyph (left red, right cyan, each the
// grey level of its picture).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/tonemap.h"
#include "model/context3d.h"

enum class DensityShade : uint8_t { kNone, kDepth, kSolid };
enum class DensityStereo : uint8_t { kOff, kAnaglyph, kPair };

// "none", "depth", "solid" / "off", "anaglyph", "pair"; false for anything else.
bool ParseShade(std::string_view name, DensityShade& out);
bool ParseStereo(std::string_view name, DensityStereo& out);

// The angle between the eyes, in degrees, unless told otherwise, and the range
// accepted.
inline constexpr double kDefaultEyeAngle = 4.0;
inline constexpr double kMinEyeAngle = 0.1, kMaxEyeAngle = 30.0;

// Fixed-point units of depth per unit of the view's depth (a pixel's width at
// the standard view's scale).
inline constexpr double kDepthUnits = 16.0;
// Depths beyond this count as this (a far point's), so that a block's sum has
// room for 2^32 of them.
inline constexpr double kDepthBound = double(int64_t(1) << 26);

// The depth layer is kept per block of kDepthBlock x kDepthBlock pixels: it is
// smoothed over several pixels anyway, and a layer this small stays in the
// caches beside the counts.
inline constexpr int kDepthBlock = 2;

// A block's depths: their fixed-point sum and their number.
struct DepthCell {
  int64_t sum = 0;
  uint64_t hits = 0;
};

// A run's depth layer: blocks across and down (the picture's pixels divided by
// kDepthBlock, rounded up), row-major, row 0 at the top.
struct DepthLayer {
  int wide = 0, high = 0;
  std::vector<DepthCell> cells;
};

// The blocks of a picture's depth layer along one axis.
inline int DepthBlocks(int pixels) { return (pixels + kDepthBlock - 1) / kDepthBlock; }

// The depth of a world point under a prepared 3D projection (PMatrix).
inline double ViewDepth(const double* P, double x, double y, double z) {
  return x * P[2] + y * P[6] + z * P[10] + P[14];
}

// The prepared projection (16 doubles, as PREPAREDRAWING makes it) of context t
// turned by `angle` radians about the view's vertical axis through the view's
// origin (the picture's centre at depth 0): a point there stays in place, one
// nearer than it moves right for a negative angle (the left eye's).
void TurnedProjection(const three& t, double angle, double* projection);

// Tone-maps counts as ToneMap does and then shades every hit pixel by depth
// (kDepth) or light (kSolid) from layer `depth` (of this picture's blocks);
// kNone is ToneMap alone. Pixels without a hit keep the background.
// extent: as ToneMap's.
void ShadeDensity(const uint64_t* counts, const DepthLayer& depth, uint16_t width,
                  uint16_t height, int supersample, const ToneSettings& tone, DensityShade shade,
                  uint32_t* pixels, size_t stride, ToneExtent* extent = nullptr);

// The red-cyan anaglyph of two eyes' pictures (width x height, each with its
// stride): red the left's grey level, green and blue the right's.
void Anaglyph(const uint32_t* left, size_t leftStride, const uint32_t* right,
              size_t rightStride, uint16_t width, uint16_t height, uint32_t* out,
              size_t outStride);

// An eye's turn of the view, in radians, for eyes `eyeAngle` degrees apart: the
// left eye's negative, the right eye's positive.
inline double EyeTurn(double eyeAngle, bool left) {
  const double half = 0.5 * eyeAngle * 3.14159265358979323846 / 180;
  return left ? -half : half;
}

// The width of a stereo picture of eyes `width` pixels wide: twice it for a pair.
inline int StereoWidth(DensityStereo stereo, int width) {
  return stereo == DensityStereo::kPair ? 2 * width : width;
}

// The two eyes' pictures (width x height each) put together onto out, of
// StereoWidth pixels across: the anaglyph, or side by side with the left eye's on
// the left (kOff: the left eye's alone).
void ComposeStereo(DensityStereo stereo, const uint32_t* left, size_t leftStride,
                   const uint32_t* right, size_t rightStride, uint16_t width, uint16_t height,
                   uint32_t* out, size_t outStride);
