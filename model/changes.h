// The model's change signal: a count that moves on whenever something changes
// what an attractor or a view computes (formulas, constants, start points, a
// view's settings, region or 3D context, the settings' integration step, an
// attractor or view made, loaded or closed). Whoever follows the model (a live
// density window) keeps the count it last saw and looks again only when it moved.
// The variables' passing values during a run are no change. Called on the thread
// that owns the model; read from anywhere.
#pragma once

#include <cstdint>

uint64_t ModelGeneration();
// Moves the count on: every place that changes the model as above calls it.
void NoteModelChange();
