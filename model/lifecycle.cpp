/*
 * Moves attractor slots between free, created and in use, and keeps the node buffers and constant
 * lists they own in step with that state. NewAttractor claims a slot, a dialog or a loader fills
 * in the formulas, ReparseFormulas builds their trees, and InitNewAttractor puts the slot into
 * service. LockAttractor exposes the direct addresses for a computation until UnlockAttractor
 * clears them. CloseAttractor releases the slot and picks another active attractor.
 */
#include "model/lifecycle.h"

#include <cstdio>
#include <cstring>

#include "model/changes.h"
#include "model/extern.h"
#include "model/frontend.h"
#include "model/viewrecord.h"

namespace {

const char* const kDefaultFormulas[] = {
    "x=x*(1+k*(1-x))", "x=y+1-a*x^2", "y=x*b", "x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)",
};

int MenuCommand(int wAttr) { return kAttractorMenuBase + wAttr; }

// The type name of the view in window w, or null when the front end knows no such view.
const char* ViewTypeName(HWND w) {
  const ViewState* v = UI().viewState(w);
  if (v == nullptr || v->wType > kView3D) return nullptr;
  return TypeName[v->wType];
}

// Releases every block the slot owns and forgets the handles.
void ReleaseBlocks(attraktor& a) {
  // Covers all kMaxFormulas buffers, not just wDimension of them, because buffers made for a
  // larger dimension stay when it shrinks.
  for (int i = 0; i < kMaxFormulas; ++i) {
    if (a.hNodeBuffer[i] != nullptr) DELETENODEBUFFER(a.hNodeBuffer[i]);
    a.hNodeBuffer[i] = nullptr;
    a.lpNodeBuffer[i] = nullptr;
  }
  if (a.hVarConstList != nullptr) DELETEVARCONSTLIST(a.hVarConstList);
  a.hVarConstList = nullptr;
  a.lpVarConstList = nullptr;
}

// Limits the dimension to the size of the formula and buffer arrays, which ReparseFormulas and
// LockAttractor index with it.
uint16_t FormulaCount(const attraktor& a) {
  return a.wDimension > kMaxFormulas ? uint16_t(kMaxFormulas) : a.wDimension;
}

}  // namespace

// Marks slots free without releasing their blocks, so ResetModel closes every attractor before
// calling this.
void InitAlleFormeln() {
  for (auto& f : AlleFormeln) f[0] = '\0';
  ActAttraktor = -1;
  for (auto& a : Attractor) a.bUsed = kSlotFree;
  AnzFormel = 0;
  for (const char* f : kDefaultFormulas) {
    std::snprintf(AlleFormeln[AnzFormel], kFormulaField, "%s", f);
    ++AnzFormel;
  }
}

void ResetModel() {
  // Cleared first, so CloseAttractor sends no close request to a justify dialog.
  hCentralDlg = hJustifyDlg = 0;
  for (int i = 0; i < kMaxAttractors; ++i) CloseAttractor(i);
  InitAlleFormeln();
  ResetSettings();
}

uint16_t NewAttractor(uint16_t wMode) {
  NoteModelChange();
  int slot = -1;
  for (int i = 0; i < kMaxAttractors; ++i)
    if (Attractor[i].bUsed == kSlotFree) {
      slot = i;
      break;
    }
  if (slot < 0) {
    UI().messageBox(hwndFrame,
                    "Maximum number of attractors reached!\n"
                    "Close an open attractor before creating a new one.",
                    "Error", MB_OK);
    return 0;
  }

  const int16_t previous = ActAttraktor;
  ActAttraktor = int16_t(slot);
  attraktor& a = Attractor[slot];
  // A free slot keeps whatever its last occupant left; start from nothing.
  a = attraktor{};
  // Created, not yet in use: InitNewAttractor takes this state to mean that the menu has no entry
  // for the slot.
  a.bUsed = kSlotCreated;
  a.hVarConstList = CREATEVARCONSTLIST();
  INITVARCONSTLIST(a.hVarConstList);
  std::snprintf(a.name, sizeof a.name, "Attractor: %d", slot);
  a.wActWindow = -1;
  a.bStatus = kIdle;

  if (wMode != 0) return 1;
  if (UI().runAttractorDialog() != 0) return 1;

  // Cancelled: the slot goes free again and the attractor active before is active again.
  ReleaseBlocks(a);
  a.bUsed = kSlotFree;
  ActAttraktor = AttractorInUse(previous) ? previous : int16_t(-1);
  return 0;
}

void InitNewAttractor(uint16_t wAttr) {
  if (!ValidAttractorIndex(wAttr)) return;
  NoteModelChange();
  attraktor& a = Attractor[wAttr];
  char title[kNameField + 64];

  UI().setTitle(hwndFrame, a.name);
  for (int i = 0; i < kMaxViews; ++i) {
    if (a.hWindowHandle[i] == 0) continue;
    const char* type = ViewTypeName(a.hWindowHandle[i]);
    if (type == nullptr) continue;
    std::snprintf(title, sizeof title, "%s: %s %d", a.name, type, i);
    UI().setTitle(a.hWindowHandle[i], title);
  }

  // Created slots are passed over because their menu entry does not exist yet.
  for (int i = 0; i < kMaxAttractors; ++i)
    if (Attractor[i].bUsed == kSlotInUse) UI().checkAttractorEntry(MenuCommand(i), false);
  if (a.bUsed == kSlotCreated) {
    UI().appendAttractorEntry(MenuCommand(wAttr), a.name);
  } else {
    UI().setAttractorEntryText(MenuCommand(wAttr), a.name);
  }
  UI().checkAttractorEntry(MenuCommand(wAttr), true);

  if (a.wActWindow >= 0 && a.wActWindow < kMaxViews && hCentralDlg != 0) {
    const char* type = ViewTypeName(a.hWindowHandle[a.wActWindow]);
    if (type != nullptr) {
      std::snprintf(title, sizeof title, "%s: %s %d", a.name, type, a.wActWindow);
      UI().setTitle(hCentralDlg, title);
    }
  }

  // Set only now, since the choice between appending and renaming the entry depends on the old
  // state.
  a.bUsed = kSlotInUse;
  a.bStatus = kIdle;
}

void ActivateAttractor(uint16_t wAttractor) {
  if (!ValidAttractorIndex(wAttractor)) return;
  UI().setTitle(hwndFrame, Attractor[wAttractor].name);
  // Unchecking comes before checking, so activating the attractor that is already active leaves
  // its mark on.
  if (ValidAttractorIndex(ActAttraktor)) UI().checkAttractorEntry(MenuCommand(ActAttraktor), false);
  UI().checkAttractorEntry(MenuCommand(wAttractor), true);
  ActAttraktor = int16_t(wAttractor);
}

void CloseAttractor(int wAttr) {
  if (!ValidAttractorIndex(wAttr) || Attractor[wAttr].bUsed == kSlotFree) return;
  NoteModelChange();
  attraktor& a = Attractor[wAttr];

  if (hJustifyDlg != 0) UI().closeWindow(hJustifyDlg);
  // Hidden while the views go, so the area does not repaint once per view.
  UI().showDocumentArea(false);
  for (int i = 0; i < kMaxViews; ++i) {
    const HWND w = a.hWindowHandle[i];
    if (w != 0) UI().closeWindow(w);
  }
  UI().showDocumentArea(true);

  // The blocks go after the views, so a closing view still finds them.
  ReleaseBlocks(a);
  // Freed before the search below, which could otherwise pick this slot again. With slots 0, 2 and
  // 3 taken, closing 2 activates 0 and closing 0 activates 2.
  a.bUsed = kSlotFree;

  int next = -1;
  for (int i = 0; i < kMaxAttractors; ++i)
    if (Attractor[i].bUsed != kSlotFree) {
      next = i;
      break;
    }
  if (next >= 0)
    ActivateAttractor(uint16_t(next));
  else
    ActAttraktor = -1;

  // Removed last, because ActivateAttractor may still uncheck this entry while ActAttraktor names
  // the closed slot.
  UI().deleteAttractorEntry(MenuCommand(wAttr));
}

void ReparseFormulas(uint16_t wAttr) {
  if (!ValidAttractorIndex(wAttr)) return;
  NoteModelChange();
  attraktor& a = Attractor[wAttr];
  if (a.hVarConstList == nullptr) return;
  // Every parse takes new number cells; free the old ones first or they run out.
  LPVARCONSTLIST cells = VarConstCells(a.hVarConstList);
  for (int c = kFirstNumberCell; c <= kLastNumberCell; ++c) cells[c].bExist = kCellFree;

  const uint16_t n = FormulaCount(a);
  for (uint16_t i = 0; i < n; ++i) {
    if (a.hNodeBuffer[i] == nullptr) a.hNodeBuffer[i] = CREATENODEBUFFER();
    // Guarantees a terminator inside the field, whatever was copied there, before the parser gets
    // it.
    a.formel[i][kFormulaField - 1] = '\0';
    MAKETREE(a.formel[i], a.hVarConstList, a.hNodeBuffer[i]);
  }
}

void LockAttractor(uint16_t wAttr) {
  if (!ValidAttractorIndex(wAttr)) return;
  attraktor& a = Attractor[wAttr];
  a.lpVarConstList = a.hVarConstList != nullptr ? VarConstCells(a.hVarConstList) : nullptr;
  // Formulas from n on get null, so a buffer left from a larger dimension is not exposed.
  const uint16_t n = FormulaCount(a);
  for (int i = 0; i < kMaxFormulas; ++i)
    a.lpNodeBuffer[i] =
        (i < n && a.hNodeBuffer[i] != nullptr) ? NodeCells(a.hNodeBuffer[i]) : nullptr;
}

void UnlockAttractor(uint16_t wAttr) {
  if (!ValidAttractorIndex(wAttr)) return;
  attraktor& a = Attractor[wAttr];
  // Only the borrowed addresses are dropped; the handles keep owning the blocks until
  // ReleaseBlocks.
  a.lpVarConstList = nullptr;
  for (auto& p : a.lpNodeBuffer) p = nullptr;
}
