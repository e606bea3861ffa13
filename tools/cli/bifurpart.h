// render --part I/N of a bifurcation view: its band of columns as pixel masks in
// a partial file. The layout is docs/SCALING.md's kind 1; the merge is the
// part-kind table's (tools/cli/partkinds.h).
#pragma once

#include "tools/cli/tvp.h"

class Progress;
struct PartSpec;
struct ViewState;

// The bifurcation view v's band of columns for part I of N, its pixel masks into
// out (kind, size, part, job hash and payload). v must be loaded and idle. False when Ctrl+C stopped it.
bool ComputeBifurcationBand(ViewState& v, const PartSpec& split, Progress& progress,
                            PartFile& out);
