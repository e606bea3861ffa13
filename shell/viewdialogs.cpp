#include "shell/viewdialogs.h"

#include "model/frontend.h"
#include "model/lifecycle.h"
#include "platform/handles.h"
#include "platform/messagebox.h"
#include "shell/dialogs.h"
#include "view/viewstate.h"

namespace {

// One row per view type, each defined beside its type.
const ViewDialogKind* const kKinds[] = {&kBifuDialogs, &kD2Dialogs, &kD3Dialogs};

// The open command dialog, when it serves view slot wWin of attractor wAttr.
CommandDialog* CommandDialogFor(HWND dialog, uint16_t wAttr, uint16_t wWin) {
  auto* d = qobject_cast<CommandDialog*>(OpenDialog(dialog));
  if (!d || d->attractorIndex() != wAttr || d->viewSlot() != wWin) return nullptr;
  return d;
}

}  // namespace

const ViewDialogKind* DialogsOf(uint16_t wType) {
  for (const ViewDialogKind* k : kKinds)
    if (k->wType == wType) return k;
  return nullptr;
}

HWND CreateCommandDialog(uint16_t wType, int16_t wWin) {
  if (!AttractorInUse(ActAttraktor) || wWin < 0 || !SlotView(uint16_t(ActAttraktor), uint16_t(wWin)))
    return 0;
  const ViewDialogKind* kind = DialogsOf(wType);
  if (!kind) return 0;
  CommandDialog* d = kind->command(WindowFromHandle(hwndFrame));
  if (!d->ok() || !d->openModeless(wWin)) {
    delete d;
    return 0;
  }
  return d->handle();
}

void CommandDialogToAttr(HWND dialog, uint16_t /*wType*/, uint16_t wAttr, uint16_t wWin) {
  if (CommandDialog* d = CommandDialogFor(dialog, wAttr, wWin)) d->toAttr();
}

void UpdateCommandDialog(HWND dialog, uint16_t /*wType*/, uint16_t wAttr, uint16_t wWin) {
  if (CommandDialog* d = CommandDialogFor(dialog, wAttr, wWin)) d->update();
}

int OpenJustifyDlg(uint16_t wAttr, uint16_t wWin, HWND hParent) {
  if (Dialog* j = OpenDialog(hJustifyDlg)) j->sysClose();
  hJustifyDlg = 0;
  QWidget* frame = WindowFromHandle(hwndFrame);
  // The type is that of the attractor's active view; the dialog serves slot wWin,
  // which must be a view of that type (a 3D step needs a 3D context).
  const ViewState* active =
      AttractorInUse(wAttr) && Attractor[wAttr].wActWindow >= 0
          ? SlotView(wAttr, uint16_t(Attractor[wAttr].wActWindow))
          : nullptr;
  const ViewState* served = AttractorInUse(wAttr) ? SlotView(wAttr, wWin) : nullptr;
  const ViewDialogKind* kind =
      active && served && served->wType == active->wType ? DialogsOf(active->wType) : nullptr;
  JustifyDialog* d = kind ? kind->justify(WindowFromHandle(hParent)) : nullptr;
  if (!d || !d->ok() || !d->openModeless(intptr_t(uint32_t(wAttr) << 16 | wWin))) {
    delete d;
    MessageBox(frame, "Can't open justify box!", "ERROR", MB_OK);
    return 0;
  }
  hJustifyDlg = d->handle();
  return 1;
}

void RefreshCommandValues(uint16_t wAttr) {
  auto* d = qobject_cast<CommandDialog*>(OpenDialog(hCentralDlg));
  if (d && d->attractorIndex() == wAttr) d->update();
}

void RefreshDrawButtons() {
  if (auto* c = qobject_cast<CommandDialog*>(OpenDialog(hCentralDlg)))
    c->enableItem(kCmdDrawButton, c->drawEnabled());
  if (auto* j = qobject_cast<JustifyDialog*>(OpenDialog(hJustifyDlg)))
    j->enableItem(kJustifyDrawButton, j->drawEnabled());
}

int OpenCentralDlg(uint16_t wAttractorIndex) {
  if (wAttractorIndex >= kMaxAttractors || Attractor[wAttractorIndex].bUsed == kSlotFree)
    return 0;
  const attraktor& a = Attractor[wAttractorIndex];
  // Without an open active view there is no dialog type to open.
  if (a.wActWindow < 0 || a.wActWindow >= kMaxViews) return 0;
  const ViewState* v = SlotView(wAttractorIndex, uint16_t(a.wActWindow));
  if (!v) return 0;
  if (hCentralDlg) UI().dialogCommand(hCentralDlg, kCmdCloseButton);
  const HWND dialog = CreateCommandDialog(v->wType, a.wActWindow);
  if (!dialog) {
    UI().messageBox(hwndFrame, "Can't open command box!", "ERROR", MB_OK);
    return 0;
  }
  hCentralDlg = dialog;
  return 1;
}
