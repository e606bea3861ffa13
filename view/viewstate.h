// ViewState: the per-view-window record, its creation defaults, and the parts of a
// view's life that need no window: opening a view (the frame's Visualize commands),
// starting and stopping a run, closing.
#pragma once

#include <cstdint>

#include "model/viewrecord.h"
#include "model/viewslot.h"
#include "model/wglobal.h"

class DC;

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
