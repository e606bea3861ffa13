// render --overlay-orbits: a bifurcation view's periodic orbits over its picture,
// followed through its constant range (engine/continuation.h): stable branches
// solid, unstable ones dashed (black), every point of each cycle on the view's coordinate;
// folds marked by an orange ring, period doublings by a blue square, Neimark-Sacker
// points by a green diamond.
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
