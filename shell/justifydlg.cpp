/*
 * Runs the dialog whose picture buttons step a view's region or 3D context. initDialog unpacks
 * which attractor and view it serves, and command works on that pair: Draw starts or stops the
 * drawing, another id goes to the subclass's step, and redraw follows either way.
 */
#include "shell/justifydlg.h"

#include <QWidget>

#include "model/changes.h"
#include "shell/dialogs.h"
#include "shell/viewcontrol.h"
#include "view/regionhistory.h"

JustifyDialog::JustifyDialog(uint16_t wType, const DialogTemplate& t, QWidget* owner,
                             RECT16& memory, int firstAboveBottom)
    : ViewDialog(t, owner, memory, 0, firstAboveBottom), wType_(wType) {}

JustifyDialog::~JustifyDialog() {
  // Clears the global only while it still names this dialog, so that another dialog's entry
  // survives.
  if (hJustifyDlg && hJustifyDlg == handle()) hJustifyDlg = 0;
}

void JustifyDialog::initDialog(intptr_t param) {
  // The attractor is in the high word, the view in the low one: 0x00020001 gives wAttr_ 2 and
  // wWin_ 1.
  wAttr_ = uint16_t(uintptr_t(param) >> 16);
  wWin_ = uint16_t(param & 0xFFFF);
  enableItem(kJustifyDrawButton, drawEnabled());
  const attraktor* a = attractor();
  const bool drawing = a && wWin_ < kMaxViews && a->bStatus != kIdle &&
                       a->bStatus == int16_t(a->hWindowHandle[wWin_]);
  setItemText(kJustifyDrawButton, drawing ? "STOP" : "Draw");
  setChecked(kCmdAxisBox, axisAtStart());
}

void JustifyDialog::nameSteps(std::initializer_list<StepName> steps) {
  for (const StepName& s : steps)
    if (QWidget* w = item(s.id)) {
      w->setToolTip(QString::fromLatin1(s.name));
      w->setAccessibleName(QString::fromLatin1(s.name));
    }
}

void JustifyDialog::sysClose() {
  if (hJustifyDlg == handle()) hJustifyDlg = 0;
  end(0);
}

void JustifyDialog::command(int id, int /*code*/) {
  attraktor* a = attractor();
  if (!a || !view()) return;
  if (id == kJustifyDrawButton) {
    const HWND v = a->hWindowHandle[wWin_];
    if (a->bStatus != kIdle) {
      SendDrawStop(v);
    } else {
      if (hCentralDlg) CommandDialogToAttr(hCentralDlg, wType_, wAttr_, wWin_);
      SendDrawStart(v);
    }
  } else {
    // Taken before step runs, so that regionStepped gets the region as it was.
    const ViewRegion before = TakeRegion(wAttr_, wWin_);
    step(id);
    NoteModelChange();  // a 3D step turns the context in place
    if (ViewControl* w = ViewControlFromHandle(a->hWindowHandle[wWin_])) w->regionStepped(before);
  }
  redraw(id);
}
