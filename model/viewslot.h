// A view's slot in its attractor: opening a view in the first free one (the
// frame's Visualize commands; loading a file re-creates its views so), the view in
// a slot, and the open command dialog refreshed from one.
#pragma once

#include <cstdint>

#include "model/viewrecord.h"
#include "model/wglobal.h"

// The frame's Visualize command for view type wType: checks for an active
// attractor, a free slot and (bifurcation) a constant, with the frame's messages,
// then asks the front end for the window. Returns the new view's handle or 0.
HWND NewView(uint16_t wType, bool bifurcationStart = true);
// The view in slot wWin of attractor wAttr, or null.
ViewState* SlotView(uint16_t wAttr, uint16_t wWin);
// Refreshes the open command dialog from view slot wWin of attractor wAttr.
void UpdateXDlg(uint16_t wAttr, uint16_t wWin);
