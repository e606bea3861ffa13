// 2D and 3D runs the fast way: the orbits of a Points run stepped on threads of
// their own, their pixels drawn on the calling thread in the order of the ticks
// (step by step, orbit by orbit), so that the picture, the points and the
// variables end exactly as after the tick-by-tick run of DrawTick.
#pragma once

#include <functional>

#include "view/dc.h"
#include "view/viewstate.h"

// Draws what is left of the 2D or 3D run of v at once, for every mode but
// Lines and Polygons (whose ticks draw from one point to the next): the first
// tick (if none ran yet) as DrawTick draws it, then the orbits on up to
// `threads` threads (0: one per core, at most one per orbit) in pieces of
// steps, each piece drawn here while the threads compute the next. Afterwards
// dwActPoint is dwNumPoints: the next DrawTick ends the run. Needs the view
// running (StartRun).
//
// poll, when given, is called on the calling thread after every piece; when it
// returns true the run stops at the end of that piece, with dwActPoint, the
// points and the variables where the ticks would have them, and the ticks can
// go on from there. Returns whether the run got to its end.
bool DrawWholeOrbits(ViewState& v, DC& dc, unsigned threads = 0,
                     const std::function<bool()>& poll = {});
