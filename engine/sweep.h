// A whole bifurcation sweep the fast way: computed on a pool of threads, each
// column's pixels collected as a row mask (view/columnpixels.h) and drawn on the
// calling thread, with the picture, the view and the attractor left exactly
// as the one-column-per-tick sweep of DrawTick leaves them.
#pragma once

#include <functional>

#include "view/dc.h"
#include "view/viewstate.h"

// Draws what is left of the bifurcation sweep of v (columns wProgress onward) at
// once: the columns are handed out to `threads` threads (0: one per core), each
// with its own step state and pixels, and drawn here in order. The last column is
// computed here, as a tick computes it, so that the swept constant, the point and
// the variables end as after the last tick. Afterwards wProgress is widthpix: the
// next DrawTick ends the run. Needs the view running (StartRun).
//
// poll, when given, is called on the calling thread at the start and about every
// 50 ms with the number of columns done; when it returns true the sweep stops
// after the columns in hand: the first ones, up to the new wProgress, are drawn
// and the rest are left to the ticks, which go on from there as if they had drawn
// them. Returns
// whether the sweep got to its end.
bool DrawWholeSweep(ViewState& v, DC& dc, unsigned threads = 0,
                    const std::function<bool(unsigned done)>& poll = {});

// Draws columns wProgress..end-1 of the sweep of v as DrawWholeSweep draws them
// (the same pixels, on the pool, poll alike) and leaves wProgress after the last
// column drawn; unlike DrawWholeSweep it leaves the swept constant, the point and
// the variables as they were. One band of a sweep split across processes.
// Returns whether every column of the band was drawn.
bool DrawSweepBand(ViewState& v, DC& dc, uint16_t end, unsigned threads = 0,
                   const std::function<bool(unsigned done)>& poll = {});

