// render --density --part I/N: a share of a density run's orbits (or of a
// bifurcation view's cell columns) as counts in a partial file, and the picture
// of all the shares' summed counts. The layout is docs/SCALING.md's kind 2.
#pragma once

#include <string>
#include <vector>

#include "tools/cli/tvp.h"

class Progress;
class QImage;
struct DensityOptions;
struct PartSpec;
struct ViewState;

// Counts the part named by split of the density run d of view v (its attractor idle) into out:
// kind, size, part, settings, job hash and counts. False after the message, or
// when Ctrl+C stopped it (progress.interrupted()).
bool ComputeDensityShare(ViewState& v, const PartSpec& split, const DensityOptions& d,
                         Progress& progress, PartFile& out);

// The picture of a complete, ordered set of density parts (their headers), their
// counts read back one part at a time from names and summed, tone-mapped as the
// one-process run does. False with the reason when a part's data does not fit.
bool MergedDensityPicture(const std::vector<PartFile>& parts, const std::vector<std::string>& names,
                          QImage& image, std::string& reason);
