// ViewState: the per-view-window record. The model stores and reads it (the .spz
// views, the attractor's slots); view/ runs a view on it.
#pragma once

#include <cstdint>

#include "model/wglobal.h"

struct ViewState {
  uint16_t wType;        // kViewBifurcation, kView2D, kView3D
  uint16_t wCoor1;       // formula index on the first axis
  uint16_t wCoor2;       // second axis (2D: vertical)
  uint16_t wCoor3;       // third axis (3D)
  uint16_t wAttr;        // the attractor shown
  uint16_t wWin;         // the view's slot in the attractor's per-view arrays
  uint16_t wCon;         // letter of the constant a bifurcation view sweeps
  uint32_t dwUF;         // transient steps per bifurcation column
  uint32_t dwNumPoints;  // steps per orbit; drawn steps per bifurcation column
  uint16_t wProgress;    // next bifurcation column
  uint16_t wRun;         // kIdle, or the view's own handle while it draws
  uint16_t widthpix;     // client size
  uint16_t heightpix;
  uint16_t wMode;        // kModePoints .. kModeCube
  uint32_t dwActPoint;   // steps done in the current 2D or 3D run
  uint16_t wDrag;        // zoom drag: 0 none, 2 dragging, 1 ended
  uint32_t dwLT;         // drag start corner, x low 16 bits, y high 16 bits
  uint32_t dwRB;         // moving corner
  HWND hwnd;             // the view's own window handle
  // A bifurcation column longer than one tick: the steps done so far (0: none
  // begun), and the column and width they belong to (x low, width high).
  uint64_t qwColumnStep;
  uint32_t dwColumnKey;
};
