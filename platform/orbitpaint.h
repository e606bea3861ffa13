// Painting a bifurcation view's periodic-orbit overlay (engine/orbitoverlay.h):
// stable branches solid and unstable ones dashed, black over the sweep's colours;
// a fold an orange ring, a period doubling a blue square, a Neimark-Sacker point
// a green diamond. The program paints it over its view, render --overlay-orbits
// onto the picture it writes: the same strokes.
#pragma once

#include <QPainter>

#include "engine/orbitoverlay.h"

// Paints o in frame f with painter, whose units are the frame's pixels.
void PaintOrbitOverlay(QPainter& painter, const OrbitOverlay& o, const OverlayFrame& f);
