// The operations of the 3D view context (model/context3d.h): a 4x4 homogeneous
// transform from world points to pixel offsets from the window centre, with a
// simple perspective (eye at depth -2500).
//
// A world point is the row vector (x, y, z, 1) times the matrix; element (r, c) is
// Matrix[4r + c]. Every operation multiplies Matrix from the right, acting on view
// coordinates. PMatrix is valid only after PREPAREDRAWING.
#pragma once

#include <cstdint>

#include "model/context3d.h"

class DC;

// Identity matrix, then by mode: 1 clears the shifts; 2 zoom := 1 and ZOOM 11;
// 4 (standard view) clears shifts, zoom and angles, rotates by 3.1415927 about y
// and about z, and zooms by 11; other modes do nothing more.
void RESET3DCONTEXT(H3DCONTEXT h, int16_t mode);

void PREPAREDRAWING(LPTHREE t);  // PMatrix := Matrix with the perspective folded in
// Projects (x, y, z) with PMatrix to 16-bit pixel offsets from the centre.
void TRANSFORM(LPTHREE t, double x, double y, double z, int16_t* X, int16_t* Y);
// Draws the three axes from -1 to 5 with their letters, offset by the centre, with
// the DC's current pen and font.
void SCALE(DC& dc, LPTHREE t, char letter1, char letter2, char letter3, int16_t xCentre,
           int16_t yCentre);
void ROTATION(LPTHREE t, char axis, double angle);  // axis 'x', 'y' or 'z'
void ZOOM(LPTHREE t, double factor);
void TRANSLATION(LPTHREE t, double dx, double dy, double dz);

// Truncation toward zero keeping the low 16 bits; 0 for values beyond 64 bits,
// infinities and NaN.
int16_t Int16Trunc(double v);
