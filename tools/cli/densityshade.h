// tarvol-cli render --density --shade / --stereo: a 3D view's density with depth
// and light (engine/shade.h), or the two eyes' pictures of it.
#pragma once

#include <QImage>
#include <string>

#include "tools/cli/density.h"

// Whether view v can take d's --shade and --stereo: a 3D view's, not a
// bifurcation or 2D view's; false with the reason.
bool ShadeFits(const ViewState& v, const DensityOptions& d, std::string& why);

// DrawDensity for options with a shade or stereo: the counts and their depth
// layer of one run, or one run for each eye (the view turned by -/+ half the eye
// angle), shaded and put together onto image (made twice the view's width for a
// pair). countsFile and scale: as DrawDensity, not with stereo.
RunEnd DrawShadedDensity(ViewState& v, QImage& image, const DensityOptions& d,
                         Progress& progress, const std::string& countsFile,
                         DensityScale* scale = nullptr);
