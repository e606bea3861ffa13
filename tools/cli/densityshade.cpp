/*
 * Draws a density with depth shading, as one picture or as two eyes' pictures put together. Each
 * eye is a density run of its own through ShadeEye, which counts first and shades the counts
 * afterwards. Without stereo the pixels go straight into the caller's image; with it they go into
 * two buffers that ComposeStereo joins once both runs have ended.
 */
#include "tools/cli/densityshade.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/splat.h"
#include "engine/tonescale.h"
#include "tools/cli/partmerge.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"

bool ShadeFits(const ViewState& v, const DensityOptions& d, std::string& why) {
  if (!d.Shaded() || v.wType == kView3D) return true;
  why = std::string(v.wType == kViewBifurcation ? "a bifurcation view" : "a 2D view") +
        " has no depth: --shade and --stereo are for 3D views";
  return false;
}

namespace {

// One eye's run (turn 0: the view itself), shaded onto pixels (the view's size).
RunEnd ShadeEye(const ViewState& v, const DensityOptions& d, double turn, Progress& progress,
                const std::string& countsFile, DensityScale* scale, uint32_t* pixels,
                size_t stride) {
  DensitySettings s = d.settings;
  s.depth = d.shade != DensityShade::kNone;
  s.eyeTurn = turn;
  DensityJob job;
  if (!MakeViewDensityJob(v, s, job)) return RunEnd::kNotStarted;
  std::vector<uint64_t> counts;
  DepthLayer depth;
  // The depth layer is asked for only with a shade; in stereo without one, depth stays as
  // constructed.
  const RunEnd end = CountDensity(job, progress, counts, nullptr, s.depth ? &depth : nullptr);
  if (end != RunEnd::kEnded) return end;
  // The counts are written before the shading, so a failed write ends the run with no pixel drawn.
  if (!countsFile.empty() && !WriteCountsFile(countsFile, job, counts)) return RunEnd::kRefused;
  try {
    ShadeDensity(counts.data(), depth, v.widthpix, v.heightpix, job.supersample, d.tone, d.shade,
                 pixels, stride, scale ? &scale->extent : nullptr);
    if (scale) scale->counts = CountScaleOf(job.lines, job.weight == SplatWeight::kTime);
  } catch (const std::bad_alloc&) {
    return RefuseDensityMemory(job);
  }
  return RunEnd::kEnded;
}

}  // namespace

RunEnd DrawShadedDensity(ViewState& v, QImage& image, const DensityOptions& d,
                         Progress& progress, const std::string& countsFile,
                         DensityScale* scale) {
  std::string why;
  if (!ShadeFits(v, d, why)) {
    Error("cannot shade this view: %s", why.c_str());
    return RunEnd::kRefused;
  }
  const uint16_t w = v.widthpix, h = v.heightpix;
  if (d.stereo == DensityStereo::kOff)
    return ShadeEye(v, d, 0, progress, countsFile, scale, reinterpret_cast<uint32_t*>(image.bits()),
                    size_t(image.bytesPerLine()) / 4);
  std::vector<uint32_t> left, right;
  try {
    left.resize(size_t(w) * h);
    right.resize(size_t(w) * h);
    // Only a pair replaces the caller's image with a wider one; the other stereo modes compose
    // into the image as passed.
    if (d.stereo == DensityStereo::kPair) image = QImage(2 * int(w), h, QImage::Format_RGB32);
  } catch (const std::bad_alloc&) {
    image = QImage();
  }
  // Both failures end here: an exception from the buffers has nulled the image, and QImage reports
  // its own by being null.
  if (left.size() != size_t(w) * h || image.isNull()) {
    // The width is capped before the cast: a pair of 40000 pixel views is 80000 wide, which would
    // wrap to 14464 in 16 bits.
    const int wide = d.stereo == DensityStereo::kPair ? 2 * int(w) : int(w);
    Error("%s", NoPictureReason(uint16_t(std::min(wide, 65535)), h).c_str());
    return RunEnd::kRefused;
  }
  // The left eye sees the view turned one way, the right eye the other.
  for (int eye = 0; eye < 2; ++eye) {
    std::vector<uint32_t>& px = eye == 0 ? left : right;
    // The eye buffers have no padding, so their stride is w; counts file and scale are left out in
    // stereo.
    const RunEnd end =
        ShadeEye(v, d, EyeTurn(d.eyeAngle, eye == 0), progress, "", nullptr, px.data(), w);
    if (end != RunEnd::kEnded) return end;
  }
  uint32_t* out = reinterpret_cast<uint32_t*>(image.bits());
  const size_t stride = size_t(image.bytesPerLine()) / 4;
  ComposeStereo(d.stereo, left.data(), w, right.data(), w, w, h, out, stride);
  return RunEnd::kEnded;
}
