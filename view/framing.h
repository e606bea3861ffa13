// The whole-run fit: a 2D or 3D view framed on every point it will draw, past the
// start-up transient, with a margin; beside FirstThousand (view/mapping.h), which
// the justify dialog's fit button keeps.
#pragma once

#include <cstdint>

// The share of the window left free on each side.
inline constexpr double kFitMargin = 0.04;

// The steps of a run of n that the fit leaves out: 1%, at least 100, but never
// more than half of the run.
uint64_t FitTransient(uint64_t n);

// Fits view slot wWin of attractor wAttr (idle or locked) to the first `steps`
// steps of its orbits (0: its number of points), the transient left out: a 2D
// view's region so that the points span the window less the margins, the right
// way up (larger y higher, whichever way the region stood; a mirrored horizontal
// axis stays mirrored; an axis on which they do not spread keeps its span,
// centred on them); a 3D view's zoom, and its translation across the screen, so that
// the projected points are centred and fill it as far as the margins let them.
// Then refreshes the command dialog. Returns false, changing nothing, when there
// is nothing to fit: no finite point, a single one, or a view of another type.
bool FitWholeRun(uint16_t wAttr, uint16_t wWin, uint64_t steps = 0);
