// What render and points do to a loaded view before its run: the whole-run fit,
// or the fit of its justify dialog's button.
#pragma once

#include <cstdint>

enum class FitMode : uint8_t {
  kNone,
  kWhole,    // --fit: every point the run will draw (view/framing.h)
  kJustify,  // --fit=justify: the justify dialog's fit button
};

// Fits a loaded view before its run; the attractor must be idle.
// kWhole: a 2D or 3D view to the first `steps` steps of its run (0: its number of
// points) past the transient, with a margin (FitWholeRun); a bifurcation view's
// vertical range by the sweep kWholeRunSweep, with the same margin; both y up.
// kJustify: exactly what the fit button of the view's justify dialog does
// (JustifyFit): FirstThousand for a 2D or 3D view, the vertical range of the quick
// sweep kFitButtonSweep for a bifurcation view.
// A sweep without two different finite values changes nothing.
void FitView(uint16_t wAttr, uint16_t wWin, FitMode mode, uint64_t steps = 0);
