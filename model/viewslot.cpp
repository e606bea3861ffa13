/*
 * Claims a slot of the active attractor for a new view window, and finds a view again from
 * attractor and slot. The shared state is hWindowHandle: zero marks a slot free, and a stored
 * handle is what later lookups pass to the front end. The command dialog refresh uses the same
 * lookup, so an empty slot leaves the dialog alone.
 */
#include "model/viewslot.h"

#include <cstdio>

#include "model/changes.h"
#include "model/extern.h"
#include "model/frontend.h"

HWND NewView(uint16_t wType, bool bifurcationStart) {
  if (wType > kView3D) return 0;
  NoteModelChange();
  Frontend& ui = UI();
  if (!AttractorInUse(ActAttraktor)) {
    ui.messageBox(hwndFrame, "No attractor!", "ERROR", MB_OK);
    return 0;
  }
  attraktor& a = Attractor[ActAttraktor];
  int slot = -1;
  // Stops at kMaxViews, one short of the array's size, so the sixth entry is never handed out.
  for (int s = 0; s < kMaxViews; ++s)
    if (a.hWindowHandle[s] == 0) {
      slot = s;
      break;
    }
  if (slot < 0) {
    ui.messageBox(hwndFrame, "Maximum number of open windows for this attractor reached!",
                  "ERROR", MB_OK);
    return 0;
  }
  if (wType == kViewBifurcation && (!a.hVarConstList || GETCONSTANT(a.hVarConstList, 0) == 0)) {
    ui.messageBox(hwndFrame, "This attractor has no constants!", "ERROR", MB_OK);
    return 0;
  }

  static const char* const kTitleFormat[3] = {"%.*s: Bifurkation %d", "%.*s: 2D Attractor %d",
                                              "%.*s: 3D Attractor %d"};
  char title[kNameField + 32];
  // The precision caps the name at 19 characters; the longest title, 19 + 15 + 1 characters, fits
  // the 52 bytes.
  std::snprintf(title, sizeof title, kTitleFormat[wType], kNameField - 1, a.name, slot);

  const HWND h = ui.createView(title, wType, uint16_t(slot), bifurcationStart);
  if (h == 0) {
    ui.messageBox(hwndFrame, "Can´t create new window!", "ERROR", MB_OK);
    return 0;
  }
  // Stored only on success, so a failed creation leaves the slot free; until this line SlotView
  // returns null for it.
  a.hWindowHandle[slot] = h;
  return h;
}

ViewState* SlotView(uint16_t wAttr, uint16_t wWin) {
  if (!ValidAttractorIndex(wAttr) || wWin >= kMaxViews) return nullptr;
  const HWND h = Attractor[wAttr].hWindowHandle[wWin];
  return h ? UI().viewState(h) : nullptr;
}

void UpdateXDlg(uint16_t wAttr, uint16_t wWin) {
  // Called after every change of a view's settings or framing, dialog open or not.
  NoteModelChange();
  if (!hCentralDlg) return;
  if (ViewState* v = SlotView(wAttr, wWin))
    UI().updateCommandDialog(hCentralDlg, v->wType, wAttr, wWin);
}
