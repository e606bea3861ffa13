// What render and points do to a loaded view before its run: the integration
// step of the settings, and the fit of its justify dialog.
#pragma once

#include <cstdint>

// The fit button: FirstThousand for a 2D or 3D view. A bifurcation view, whose
// fit button fits nothing, gets the vertical range of a quick sweep instead: a
// few columns spread over the width, each with the view's UF and up to 1000
// points; its constant range stays. A sweep without two different finite values
// changes nothing. The attractor must be idle.
void FitView(uint16_t wAttr, uint16_t wWin);
