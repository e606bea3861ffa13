#include "shell/cmddlg.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QShowEvent>
#include <QScreen>

#include <cstdio>
#include <cstring>

#include "model/fieldnumber.h"
#include "model/frontend.h"
#include "model/lifecycle.h"
#include "platform/handles.h"
#include "platform/help.h"
#include "platform/messagebox.h"
#include "shell/dialogs.h"
#include "shell/viewcontrol.h"
#include "view/viewstate.h"

namespace {

// Field lengths the dialogs read.
constexpr int kFormulaChars = kMaxFormulaLength;  // a formula field into formel
constexpr int kNumberChars = 99;                  // a number field
constexpr int kCheckChars = 255;                  // any field the checks read

std::string FormulaText(const attraktor& a, uint16_t wCoor) {
  if (wCoor >= kMaxFormulas) return std::string();
  return std::string(a.formel[wCoor], strnlen(a.formel[wCoor], kFormulaField));
}

std::string AttractorName(const attraktor& a) {
  return std::string(a.name, strnlen(a.name, kNameField));
}

// The cell of coordinate wCoor of start point s; null outside the table.
double* StartCell(attraktor& a, unsigned s, unsigned wCoor) {
  return s < kMaxStarts && wCoor < kCoords ? &a.dStart[s * kCoords + wCoor] : nullptr;
}
const double* StartCell(const attraktor& a, unsigned s, unsigned wCoor) {
  return StartCell(const_cast<attraktor&>(a), s, wCoor);
}

uint16_t Coor(const ViewState& v, int axis) {
  return axis == 0 ? v.wCoor1 : axis == 1 ? v.wCoor2 : v.wCoor3;
}

Dialog* OpenDialog(HWND h) { return h ? DialogFromHandle(h) : nullptr; }

// The screen area a first-time dialog is placed in: the desktop less its panels.
QRect Desktop(const QWidget* w) {
  const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 640, 480);
}

}  // namespace

char AxisLetter(const attraktor& a, uint16_t wCoor) {
  return wCoor < kMaxFormulas ? a.formel[wCoor][0] : '\0';
}

// --- ViewDialog -------------------------------------------------------------------

ViewDialog::ViewDialog(const DialogTemplate& t, QWidget* owner, RECT16& memory, int firstLeft,
                       int firstAboveBottom)
    : Dialog(t, owner), memory_(memory), firstLeft_(firstLeft), firstAboveBottom_(firstAboveBottom) {}

attraktor* ViewDialog::attractor() const {
  return AttractorInUse(wAttr_) ? &Attractor[wAttr_] : nullptr;
}

ViewState* ViewDialog::view() const { return attractor() ? SlotView(wAttr_, wWin_) : nullptr; }

bool ViewDialog::drawEnabled() const {
  const attraktor* a = attractor();
  if (!a || wWin_ >= kMaxViews) return false;
  return a->bStatus == kIdle || a->bStatus == int16_t(a->hWindowHandle[wWin_]);
}

void ViewDialog::showEvent(QShowEvent* e) {
  Dialog::showEvent(e);
  if (!placed_) place();
}

// A kept position is that of the frame as the client area gives it: the client's
// origin less 5 pixels across and 24 down, the borders of the window frame these
// positions were made for. Keeping it by the client, which every window manager
// places where it is asked, makes a reopened dialog stand exactly where the last
// one stood, whatever frame the window manager draws.
constexpr QPoint kFrameBorder(5, 24);

void ViewDialog::place() {
  QPoint frame;
  if (memory_.width == 0) {
    const QRect d = Desktop(this);
    frame = QPoint(d.left() + firstLeft_, d.top() + d.height() - firstAboveBottom_);
  } else {
    frame = QPoint(memory_.left, memory_.top);
  }
  // The frame as far as it is known yet (nothing, before the window manager has
  // framed the window).
  const QPoint known = clientOrigin() - frameRect().topLeft();
  moveFrameTo(frame + kFrameBorder - known);
  placed_ = true;
}

void ViewDialog::moved() {
  // Moves before the dialog has its place are not the user's.
  if (!placed_) return;
  const QPoint p = clientOrigin() - kFrameBorder;
  const QSize size = frameRect().size();
  memory_ = RECT16{int16_t(p.x()), int16_t(p.y()), int16_t(size.width()), int16_t(size.height())};
}

// --- CommandDialog ----------------------------------------------------------------

CommandDialog::CommandDialog(const CommandLayout& layout, QWidget* owner)
    : ViewDialog(*layout.dialog, owner, *layout.memory, layout.firstLeft,
                 layout.firstAboveBottom),
      layout_(layout) {}

CommandDialog::~CommandDialog() {
  if (hCentralDlg && hCentralDlg == handle()) hCentralDlg = 0;
}

uint16_t& CommandDialog::coor(ViewState& v, int axis) {
  return axis == 0 ? v.wCoor1 : axis == 1 ? v.wCoor2 : v.wCoor3;
}

void CommandDialog::initDialog(intptr_t param) {
  wAttr_ = uint16_t(ActAttraktor);
  wWin_ = uint16_t(param & 0xFFFF);
  update();
  enableItem(kCmdDrawButton, drawEnabled());
  if (layout_.axisBox) {
    const Dialog* j = OpenDialog(hJustifyDlg);
    setChecked(kCmdAxisBox, j ? j->isChecked(kCmdAxisBox) : true);
  }
}

void CommandDialog::update() {
  attraktor* ap = attractor();
  ViewState* vp = view();
  if (!ap || !vp) return;
  attraktor& a = *ap;
  ViewState& v = *vp;
  const CommandLayout& l = layout_;

  for (int k = 0; k < l.axes; ++k) {
    listReset(l.formulaId[k]);
    for (int i = 0; i < kMaxFormulas && a.formel[i][0]; ++i)
      listAdd(l.formulaId[k], FormulaText(a, uint16_t(i)));
    showText(l.formulaId[k], FormulaText(a, Coor(v, k)));
  }
  showText(l.pointsId, std::to_string(int32_t(v.dwNumPoints)));
  if (l.ufId) showText(l.ufId, std::to_string(int32_t(v.dwUF)));
  if (l.regionId[0]) {
    const representation& r = a.repr[v.wWin < kViewArrays ? v.wWin : 0];
    const double region[4] = {r.dConMin, r.dConMax, r.dVarMin, r.dVarMax};
    for (int j = 0; j < 4; ++j) showText(l.regionId[j], FormatFieldNumber(region[j]));
  }
  showStarts(a, v);

  listReset(l.constantsId);
  std::string first;
  for (int n = 0;; ++n) {
    const char c = GETCONSTANT(a.hVarConstList, n);
    if (!c) break;
    std::string entry(1, c);
    entry += '=';
    entry += FormatFieldNumber(GETVALUE(a.hVarConstList, c));
    listAdd(l.constantsId, entry);
    if (n == 0) first = entry;
  }
  // Emptying the list emptied the edit too; without constants it stays empty.
  if (!first.empty()) showText(l.constantsId, first);
  updateExtras(a, v);

  char caption[kNameField + 40];
  std::snprintf(caption, sizeof caption, l.captionFormat, AttractorName(a).c_str(),
                int(a.wActWindow));
  setWindowTitle(QString::fromLatin1(caption));
  if (v.wRun != uint16_t(kIdle)) setItemText(kCmdDrawButton, "STOP");
  if (l.lastModeId && v.wMode >= kModeFirst && v.wMode <= l.lastModeId)
    setChecked(v.wMode, true);
}

void CommandDialog::showText(int id, const std::string& text) {
  setItemText(id, text);
  // A field shows its beginning, as a text set into it always did.
  if (QLineEdit* e = itemEdit(id)) e->setCursorPosition(0);
}

void CommandDialog::showStarts(const attraktor& a, const ViewState& v) {
  for (int k = 0; k < layout_.axes; ++k) {
    const double* cell = StartCell(a, a.wActStart, Coor(v, k));
    showText(layout_.startId[k], cell ? FormatFieldNumber(*cell) : std::string());
  }
  for (int id : layout_.startLabelId)
    if (id) showText(id, "Start #" + std::to_string(a.wActStart));
}

void CommandDialog::storeStarts(attraktor& a, const ViewState& v) {
  for (int k = 0; k < layout_.axes; ++k) {
    double* cell = StartCell(a, a.wActStart, Coor(v, k));
    if (cell) ReadFieldNumber(itemText(layout_.startId[k], kNumberChars), *cell);
  }
}

void CommandDialog::toAttr() {
  attraktor* ap = attractor();
  ViewState* vp = view();
  if (!ap || !vp) return;
  attraktor& a = *ap;
  ViewState& v = *vp;
  const CommandLayout& l = layout_;

  // Each formula field names the first formula of its letter and replaces its text.
  const int formulas = a.wDimension < kMaxFormulas ? a.wDimension : kMaxFormulas;
  for (int k = 0; k < l.axes; ++k) {
    const std::string text = itemText(l.formulaId[k], kFormulaChars);
    if (text.empty()) continue;
    for (int i = 0; i < formulas; ++i) {
      if (a.formel[i][0] != text[0]) continue;
      coor(v, k) = uint16_t(i);
      std::snprintf(a.formel[i], kFormulaField, "%s", text.c_str());
      break;
    }
  }
  storeStarts(a, v);
  if (l.regionId[0] && v.wWin < kViewArrays) {
    representation& r = a.repr[v.wWin];
    double* region[4] = {&r.dConMin, &r.dConMax, &r.dVarMin, &r.dVarMax};
    for (int j = 0; j < 4; ++j) ReadFieldNumber(itemText(l.regionId[j], kNumberChars), *region[j]);
  }
  // Only the entries are stored, last first; an upper-case letter stands for its
  // lower-case constant, any other character for none.
  for (int n = listCount(l.constantsId) - 1; n >= 0; --n) {
    char c;
    double value;
    if (!ReadConstantEntry(listText(l.constantsId, n), c, value)) continue;
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') SETVALUE(a.hVarConstList, c, value);
  }
  int32_t count;
  if (ReadFieldCount(itemText(l.pointsId, kNumberChars), count)) {
    // A bifurcation column runs whole within one tick: a negative count, four
    // billion steps, would freeze the window, so it keeps the view's value.
    if (l.ufId == 0 || count >= 0) v.dwNumPoints = uint32_t(count);
  }
  if (l.ufId && ReadFieldCount(itemText(l.ufId, kNumberChars), count) && count >= 0)
    v.dwUF = uint32_t(count);
  for (int id = kModeFirst; id <= l.lastModeId; ++id)
    if (isChecked(id)) v.wMode = uint16_t(id);
}

CommandFields CommandDialog::fields() const {
  CommandFields f;
  const CommandLayout& l = layout_;
  f.wType = l.wType;
  for (int k = 0; k < l.axes; ++k) {
    f.formula[k] = itemText(l.formulaId[k], kCheckChars);
    f.start[k] = itemText(l.startId[k], kCheckChars);
  }
  if (l.regionId[0])
    for (int j = 0; j < 4; ++j) f.region[j] = itemText(l.regionId[j], kCheckChars);
  f.constant = itemText(l.constantsId, kCheckChars);
  f.points = itemText(l.pointsId, kCheckChars);
  if (l.ufId) f.uf = itemText(l.ufId, kCheckChars);
  return f;
}

bool CommandDialog::check() {
  const std::string lines = CheckCommandFields(fields());
  std::snprintf(error_dlg_text, sizeof error_dlg_text, "Error(s) in:\n%s", lines.c_str());
  return lines.empty();
}

void CommandDialog::command(int id, int code) {
  const CommandLayout& l = layout_;
  if (closed_) return;
  if (id == kCmdDrawButton) {
    draw();
  } else if (id == kCmdCloseButton) {
    closeDialog();
  } else if (id == l.constantsId) {
    if (code == CBN_EDITCHANGE) editConstant();
  } else if (id == l.justifyId) {
    OpenJustifyDlg(wAttr_, wWin_, hwndFrame);
  } else if (id == kCmdHelpButton) {
    WinHelp(this, "tarvol.hlp", HELP_CONTEXT, l.helpContext);
  } else if (id == kCmdAxisBox && l.axisBox) {
    if (Dialog* j = OpenDialog(hJustifyDlg)) j->setChecked(kCmdAxisBox, isChecked(kCmdAxisBox));
  } else {
    commandExtra(id, code);
  }
}

void CommandDialog::draw() {
  attraktor* a = attractor();
  if (!a || wWin_ >= kMaxViews) return;
  const HWND view = a->hWindowHandle[wWin_];
  if (a->bStatus != kIdle) {
    SendDrawStop(view);
    return;
  }
  toAttr();
  if (a->wDimension < layout_.minFormulas) {
    MessageBox(this, layout_.tooFewFormulas, "Error", MB_ICONINFORMATION);
    return;
  }
  if (!check()) {
    if (ErrorDialog(this) < 0) MessageBox(nullptr, "Can not create error dialog", "Error", MB_OK);
    return;
  }
  ReparseFormulas(wAttr_);
  // A fresh dialog, filled from what was just stored, for the active view.
  if (Dialog* d = OpenDialog(hCentralDlg)) {
    d->command(kCmdCloseButton, BN_CLICKED);
    if (ActAttraktor >= 0) OpenCentralDlg(uint16_t(ActAttraktor));
  }
  SendDrawStart(view);
}

void CommandDialog::closeDialog() {
  toAttr();
  closed_ = true;
  if (hCentralDlg == handle()) hCentralDlg = 0;
  end(0);
}

void CommandDialog::sysClose() { closeDialog(); }

void CommandDialog::activated(bool active) {
  // Turning to another window writes the fields back; a closed dialog, or one that
  // is no longer the open one, has nothing to say.
  if (!active && !closed_ && hCentralDlg == handle()) toAttr();
}

bool CommandDialog::replaceEntry(int id, const std::string& prefix, const std::string& entry) {
  const int found = listFindPrefix(id, -1, prefix);
  if (found < 0) return false;
  listInsert(id, found, entry);
  listDelete(id, found + 1);
  return true;
}

void CommandDialog::editConstant() {
  const std::string text = itemText(layout_.constantsId, kNumberChars);
  char c;
  double value;
  // The entry of the first two characters ("b="), when the text reads as "b=value".
  if (ReadConstantEntry(text, c, value))
    replaceEntry(layout_.constantsId, text.substr(0, 2), FormatConstantEntry(c, value));
}

void CommandDialog::scroll(int id, int action) {
  if (!layout_.scrollBar || closed_) return;
  attraktor* ap = attractor();
  ViewState* v = view();
  if (!ap || !v) return;
  attraktor& a = *ap;
  storeStarts(a, *v);
  if (id != kCmdScrollBar) return;
  const uint16_t last = a.wNumStart < kMaxStarts ? a.wNumStart : kMaxStarts - 1;
  if (action == SB_LINEUP && last > a.wActStart) ++a.wActStart;
  if (action == SB_LINEDOWN && a.wActStart > 0) --a.wActStart;
  showStarts(a, *v);
}

// --- JustifyDialog ----------------------------------------------------------------

JustifyDialog::JustifyDialog(uint16_t wType, const DialogTemplate& t, QWidget* owner,
                             RECT16& memory, int firstAboveBottom)
    : ViewDialog(t, owner, memory, 0, firstAboveBottom), wType_(wType) {}

JustifyDialog::~JustifyDialog() {
  if (hJustifyDlg && hJustifyDlg == handle()) hJustifyDlg = 0;
}

void JustifyDialog::initDialog(intptr_t param) {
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
    const ViewRegion before = TakeRegion(wAttr_, wWin_);
    step(id);
    if (ViewControl* w = ViewControlFromHandle(a->hWindowHandle[wWin_])) w->regionStepped(before);
  }
  redraw(id);
}

// --- The entries of shell/dialogs.h ---------------------------------------------------

namespace {

CommandDialog* NewCommandDialog(uint16_t wType, QWidget* owner) {
  switch (wType) {
    case kViewBifurcation: return NewBifuCommandDialog(owner);
    case kView2D: return NewD2CommandDialog(owner);
    case kView3D: return NewD3CommandDialog(owner);
    default: return nullptr;
  }
}

JustifyDialog* NewJustifyDialog(uint16_t wType, QWidget* owner) {
  switch (wType) {
    case kViewBifurcation: return NewBifuJustifyDialog(owner);
    case kView2D: return NewD2JustifyDialog(owner);
    case kView3D: return NewD3JustifyDialog(owner);
    default: return nullptr;
  }
}

// The open command dialog, when it serves view slot wWin of attractor wAttr.
CommandDialog* CommandDialogFor(HWND dialog, uint16_t wAttr, uint16_t wWin) {
  auto* d = qobject_cast<CommandDialog*>(OpenDialog(dialog));
  if (!d || d->attractorIndex() != wAttr || d->viewSlot() != wWin) return nullptr;
  return d;
}

}  // namespace

HWND CreateCommandDialog(uint16_t wType, int16_t wWin) {
  if (!AttractorInUse(ActAttraktor) || wWin < 0 || !SlotView(uint16_t(ActAttraktor), uint16_t(wWin)))
    return 0;
  CommandDialog* d = NewCommandDialog(wType, WindowFromHandle(hwndFrame));
  if (!d) return 0;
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
  JustifyDialog* d = active && served && served->wType == active->wType
                         ? NewJustifyDialog(active->wType, WindowFromHandle(hParent))
                         : nullptr;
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

// --- The view window -----------------------------------------------------------------

void SendDrawStart(HWND view) {
  if (ViewControl* w = ViewControlFromHandle(view)) w->drawStart();
}

void SendDrawStop(HWND view) {
  if (ViewControl* w = ViewControlFromHandle(view)) w->drawStop();
}

void PaintView(HWND view, const std::function<void(DC&, const ViewState&)>& paint) {
  if (ViewControl* w = ViewControlFromHandle(view))
    w->paint([&](DC& dc) { paint(dc, w->state()); });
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
