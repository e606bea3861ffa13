// ViewState: the per-view-window record, its creation defaults, and the parts of a
// view's life that need no window: opening a view (the frame's Visualize commands),
// starting and stopping a run, closing.
#pragma once

#include <cstdint>

#include "model/wglobal.h"

class DC;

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

// Private messages of a view window.
enum : unsigned { WM_DRAWSTART = 1025, WM_DRAWSTOP = 1026 };

// Frame command ids of the Visualize menu: 400 + view type.
inline constexpr int kCmdVisualize = 400;

// The creation of a view window in slot wWin of ActAttraktor: fills v with the
// defaults of its type, enters hwnd in the attractor's slot, sets the slot's
// display region, and for a 3D view creates and resets its context. A bifurcation
// view sweeps the first constant; bifurcationStart also sets coordinate 0 of start
// point 0 to 0.1 (a view opened from the menu, not one re-created from a file).
void InitViewState(ViewState& v, uint16_t wType, uint16_t wWin, HWND hwnd, uint16_t width,
                   uint16_t height, bool bifurcationStart);

// The frame's Visualize command for view type wType: checks for an active
// attractor, a free slot and (bifurcation) a constant, with the frame's messages,
// then asks the front end for the window. Returns the new view's handle or 0.
HWND NewView(uint16_t wType, bool bifurcationStart = true);

// The makings of WM_DRAWSTART: ignored (false) while a view of the attractor draws;
// otherwise locks the attractor, resets the progress, marks the view drawing,
// clears dc to white and captions the open dialogs "STOP". The window then arms
// its timer.
bool StartRun(ViewState& v, DC& dc);
// WM_DRAWSTOP: unlocks, marks the view idle and, for the active view of the active
// attractor, captions the open dialogs "Draw". The window kills its timer.
void StopRun(ViewState& v);
// A view window that closes: stops its run, releases its 3D context, closes the
// open command dialog and frees the slot.
void Close_Window(uint16_t wAttr, uint16_t wWin);
// Refreshes the open command dialog from view slot wWin of attractor wAttr.
void UpdateXDlg(uint16_t wAttr, uint16_t wWin);
// The view in slot wWin of attractor wAttr, or null.
ViewState* SlotView(uint16_t wAttr, uint16_t wWin);
