// tarvol-cli render --density: a view's hit counts over a long run on every core,
// through a colour map, in place of the view's own drawing.
#pragma once

#include <QCommandLineOption>
#include <string>
#include <vector>

#include "tools/cli/render.h"
#include "engine/density.h"
#include "engine/shade.h"
#include "engine/tonescale.h"

class CommandLine;

struct DensityOptions {
  bool on = false;  // --density given
  DensitySettings settings;
  ToneSettings tone;
  std::string counts;  // --counts: the raw counts' .npy file, or empty
  // --shade, --stereo, --eye-angle (degrees): 3D views only (engine/shade.h).
  DensityShade shade = DensityShade::kNone;
  DensityStereo stereo = DensityStereo::kOff;
  double eyeAngle = kDefaultEyeAngle;
  bool Shaded() const { return shade != DensityShade::kNone || stereo != DensityStereo::kOff; }
};

// --density and the options that go with it, for render's option list.
void AddDensityOptions(std::vector<QCommandLineOption>& options);
// Reads them (the picture's size is the view's). kExitOk, or kExitUsage after the
// message; a density option without --density is a usage error.
int ReadDensityOptions(const CommandLine& line, DensityOptions& out);

// The counted steps per orbit that --fit frames for a density run of these options.
uint64_t DensityFitSteps(const DensityOptions& d);

// The job of view v (its attractor idle) at the view's size with settings s;
// false after the message when the view cannot be counted.
bool MakeViewDensityJob(const ViewState& v, DensitySettings s, DensityJob& job);
// Runs job to its end, its progress shown and Ctrl+C heard, and gives its counts:
// kEnded, kInterrupted, kCut for a run that would not end, or kRefused after
// "cannot make a picture ..." when the memory for the cells is not to be had.
// With values, a colour-by run's value layers too (DensityEngine::Snapshot); with
// depth, the run's depth layer (a job that keeps one).
RunEnd CountDensity(const DensityJob& job, Progress& progress, std::vector<uint64_t>& counts,
                    std::vector<int64_t>* values = nullptr, DepthLayer* depth = nullptr);
// Writes a run's counts to file as a .npy array, all or nothing; false after the
// message.
bool WriteCountsFile(const std::string& file, const DensityJob& job,
                     const std::vector<uint64_t>& counts);
// The refusal of a picture whose memory is not to be had, after its message.
RunEnd RefuseDensityMemory(const DensityJob& job);

// Counts view v (its attractor idle) on the pool and tone-maps the counts onto
// image (the view's size; Format_RGBX64: at 16 bits a channel, ToneMap16), coloured by the settings' choice (8 bits a channel). Progress shows the steps; Ctrl+C stops the run and
// kInterrupted is returned; kNotStarted, with the message, when the view cannot
// be counted; kRefused, with the message, when memory is short.
// With countsFile, the raw counts are written there too (a .npy array, all or
// nothing) before the picture is made; kRefused after the message when they
// cannot be. Shaded or stereo (3D views), it is DrawShadedDensity's picture
// (tools/cli/densityshade.h), twice as wide for a stereo pair.
// With scale, what a colour bar of the picture needs is left there.
struct DensityScale {
  ToneExtent extent;  // of the counts the picture was made of
  CountScale counts;  // what they are
  // A colour-by picture's hues: the mean quantity at the map's two ends.
  ColorBy hue = ColorBy::kDensity;
  double lo = 0, hi = 0;
  std::string quantity;  // "speed", "x", ...
};
RunEnd DrawDensity(ViewState& v, QImage& image, const DensityOptions& d, Progress& progress,
                   const std::string& countsFile = "", DensityScale* scale = nullptr);
