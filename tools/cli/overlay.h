// render --overlay-orbits: a bifurcation view's periodic orbits over its picture,
// followed through its constant range and painted as the program's view shows
// them (engine/orbitoverlay.h, platform/orbitpaint.h).
#pragma once

#include <QImage>
#include <string>

#include "model/wglobal.h"
#include "model/viewrecord.h"

// Draws the overlay of view v (a bifurcation view of attractor a) on image, which
// holds the view's picture. False with the reason when the view sweeps no
// constant or its formulas do not compile.
bool DrawOrbitOverlay(uint16_t a, const ViewState& v, int periodMax, QImage& image,
                      std::string& why);
