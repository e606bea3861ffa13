// What a view draws: one timer tick of a run for each view type and mode, the
// zoom rectangle, and the 2D scale.
#pragma once

#include <cstdint>

#include "view/dc.h"
#include "view/viewstate.h"

// One tick of a drawing view (v.wRun not idle) onto dc, which is fresh for the tick.
// Returns true when the run has ended: the caller then stops the view (StopRun and
// its timer). dwActPoint is already back at 0 then.
bool DrawTick(ViewState& v, DC& dc);

// The outline of the rectangle between two packed corners, with the current pen.
void FrameRectPen(DC& dc, uint32_t dwLT, uint32_t dwRB);

// The zoom drag of bifurcation and 2D views (3D views ignore it). dc is taken for
// the moment; the outline is drawn with R2_NOT so that drawing it twice restores
// the picture. ZoomButtonUp returns true when the region changed: the caller then
// sends WM_DRAWSTART (StartRun).
void ZoomButtonDown(ViewState& v, DC& dc, uint16_t x, uint16_t y);
void ZoomMouseMove(ViewState& v, DC& dc, uint16_t x, uint16_t y, bool leftButtonDown);
bool ZoomButtonUp(ViewState& v, DC& dc);

// The scale of a display region in a client area of right x bottom pixels, with
// the axes' letters.
void Scale2D(DC& dc, int right, int bottom, double dConMin, double dConMax, double dVarMin,
             double dVarMax, char cXcor, char cYcor);

// Packs a client position as the mouse messages do: x low 16 bits, y high.
inline uint32_t PackPoint(uint16_t x, uint16_t y) { return uint32_t(x) | uint32_t(y) << 16; }
inline uint16_t PointX(uint32_t p) { return uint16_t(p); }
inline uint16_t PointY(uint32_t p) { return uint16_t(p >> 16); }
