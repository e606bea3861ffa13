// render --density --part I/N: a share of a density run's orbits (or of a
// bifurcation view's cell columns) as counts in a partial file. The layout is
// docs/SCALING.md's kind 2 (tools/cli/densitycounts.h); the merge is the
// part-kind table's (tools/cli/partkinds.h).
#pragma once

#include "tools/cli/tvp.h"

class Progress;
struct DensityOptions;
struct PartSpec;
struct ViewState;

// Counts the part named by split of the density run d of view v (its attractor idle) into out:
// kind, size, part, settings, job hash and counts. False after the message, or
// when Ctrl+C stopped it (progress.interrupted()).
bool ComputeDensityShare(ViewState& v, const PartSpec& split, const DensityOptions& d,
                         Progress& progress, PartFile& out);
