// What render and points do to a loaded view before its run: the integration
// step of the settings, and the fit of its justify dialog.
#pragma once

#include <cstdint>

enum class FitMode : uint8_t {
  kNone,
  kWhole,    // --fit: every point the run will draw (view/framing.h)
  kJustify,  // --fit=justify: the justify dialog's fit button
};

// Fits a loaded view before its run; the attractor must be idle.
// kWhole: a 2D or 3D view to the first `steps` steps of its run (0: its number of
// points) past the transient, with a margin, y up (FitWholeRun).
// kJustify: the fit button, FirstThousand, for a 2D or 3D view (its way up kept).
// A bifurcation view, whose fit button fits nothing, gets in either mode the
// vertical range of a quick sweep: a few columns spread over the width, each with
// the view's UF and up to 1000 points, its constant range kept; kJustify keeps
// the view's way up, kWhole frames it y up with the margin. A sweep without two different finite values changes nothing.
void FitView(uint16_t wAttr, uint16_t wWin, FitMode mode, uint64_t steps = 0);
