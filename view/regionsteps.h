// The steps of a 2D or bifurcation view's display region that its justify dialog
// takes (shift and zoom), on Attractor[wAttr].repr[wWin]; slots outside the tables
// are left alone.
#pragma once

#include <cstdint>

// Shifts a range by the settings' dTransFactor so that the picture moves the way
// of the button's arrow: 20 right, 22 left, 21 down, 23 up. On a region that runs
// the usual way (x growing to the right, the vertical values growing downward)
// that is the horizontal range down for 20 and up for 22, the vertical range down
// for 21 and up for 23; a region the other way round on an axis (y up, or x
// mirrored) takes the opposite shift there. Other values do nothing.
void Translate(uint16_t wAttr, uint16_t wWin, int direction);
// Scales both extents about the centre by dFact when typ is 1. A step that would
// leave an extent without two distinct finite edges (held zoom-in reaching the
// doubles' resolution, zoom-out their range) changes nothing and returns false.
bool Zoom2D(uint16_t wAttr, uint16_t wWin, int typ, double dFact);

// The mouse's and the keys' steps, by fractions of the window: fx across from its
// left edge, fy down from its top row, as the zoom rectangle maps pixels (the value
// at fraction f of [dConMin, dConMax] is dConMin + f * (dConMax - dConMin), and
// likewise down [dVarMin, dVarMax]).
//
// ZoomAbout scales both extents by dFact about the point at (fx, fy), which stays
// where it is on the window; it refuses as Zoom2D does. PanRegion moves the
// picture by (fx, fy) of the window: the region goes the other way by those
// fractions of its extents. Neither touches a slot outside the tables.
bool ZoomAbout(uint16_t wAttr, uint16_t wWin, double fx, double fy, double dFact);
void PanRegion(uint16_t wAttr, uint16_t wWin, double fx, double fy);

// A bifurcation view's constant range centred on c and scaled by dFact (below 1
// zooms in), its direction and the vertical range kept; it refuses as Zoom2D does,
// and for a c that is not finite.
bool CentreConstantRange(uint16_t wAttr, uint16_t wWin, double c, double dFact);
