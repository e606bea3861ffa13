// The fits of a view: the whole-run fit (a 2D or 3D view framed on every point it
// will draw, past the start-up transient, with a margin), the vertical range of a
// bifurcation view from a quick sweep, and the justify dialog's fit button.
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

// How a bifurcation view's vertical range is fitted: a sweep of `columns` columns
// spread evenly over its constant range, each with the view's UF (at most
// `transient`) and then at most `points` recorded steps; the range is what they
// reach, with `margin` of the window free above and below, framed y up or the
// view's way up kept.
struct BifurcationSweepFit {
  uint16_t columns;
  uint32_t points;
  uint32_t transient;
  double margin;
  bool yUp;
};
// The justify dialog's fit button: quick whatever UF is, the view's way kept.
inline constexpr BifurcationSweepFit kFitButtonSweep{100, 100, 10000, 0, false};
// tarvol-cli's whole-run fit (--fit) of a bifurcation view: the run's own UF, y up.
inline constexpr BifurcationSweepFit kWholeRunSweep{64, 1000, UINT32_MAX, kFitMargin, true};

// Fits the vertical range of bifurcation view slot wWin of attractor wAttr (idle,
// or locked by a run, whose orbits and constant it keeps). Its constant range stays.
// Returns false, changing nothing, when the sweep reaches no two different finite
// values or the view is of another type.
bool FitBifurcationRange(uint16_t wAttr, uint16_t wWin, const BifurcationSweepFit& how);

// What the fit button of a view's justify dialog does: FirstThousand for a 2D or
// 3D view, FitBifurcationRange with kFitButtonSweep for a bifurcation view.
void JustifyFit(uint16_t wAttr, uint16_t wWin);
