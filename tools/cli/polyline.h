// render --out x.obj / x.ply: a view's orbits as 3D polylines for modelling and
// printing tools, in place of a picture: one polyline per orbit (start point),
// its vertices the view's three coordinates step by step.
#pragma once

#include <cstdint>
#include <string>

#include "view/viewstate.h"

class Progress;

// Whether the file name asks for polylines (.obj or .ply, any case).
bool IsPolylineTarget(const std::string& path);

// Runs view v (its attractor idle) and writes its orbits to path, all or
// nothing: Wavefront OBJ ("v x y z", then one "l" line per orbit) or ASCII PLY
// (vertices, then each orbit's steps as edges). Points that are not finite
// break an orbit's line there. False after the message (not a 3D view, too
// many points, interrupted, the file not written).
bool WritePolylines(uint16_t attr, ViewState& v, const std::string& path, Progress& progress);
