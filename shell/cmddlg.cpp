/*
 * Moves settings between a command dialog's controls and its attractor and view, and starts or
 * stops the drawing. update() fills the controls that the layout names, toAttr() writes them back,
 * and fields() gathers their raw texts for check(). draw() ties these together: it stores, checks,
 * reparses, swaps in a fresh dialog and then starts the view. Closing and losing activation write
 * back too. The order of the axes and of the four region bounds must stay the same in filling,
 * storing and gathering.
 */
#include "shell/cmddlg.h"

#include <QLineEdit>

#include <cstdio>
#include <cstring>

#include "model/changes.h"
#include "model/fieldnumber.h"
#include "model/frontend.h"
#include "model/lifecycle.h"
#include "platform/help.h"
#include "platform/messagebox.h"
#include "shell/dialogs.h"
#include "view/viewstate.h"

namespace {

// Field lengths the dialogs read.
constexpr int kFormulaChars = kMaxFormulaLength;  // a formula field into formel
constexpr int kNumberChars = 99;                  // a number field
constexpr int kCheckChars = 255;                  // any field the checks read

// strnlen stops at the end of the array, so a formula that fills it without a terminating zero is
// still read within bounds. An index past the table gives an empty text.
std::string FormulaText(const attraktor& a, uint16_t wCoor) {
  if (wCoor >= kMaxFormulas) return std::string();
  return std::string(a.formel[wCoor], strnlen(a.formel[wCoor], kFormulaField));
}

std::string AttractorName(const attraktor& a) {
  return std::string(a.name, strnlen(a.name, kNameField));
}

// The cell of coordinate wCoor of start point s; null outside the table.
double* StartCell(attraktor& a, unsigned s, unsigned wCoor) {
  // The table is flat, kCoords values per start point: coordinate 1 of start point 2 lies at 2 *
  // kCoords + 1.
  return s < kMaxStarts && wCoor < kCoords ? &a.dStart[s * kCoords + wCoor] : nullptr;
}
const double* StartCell(const attraktor& a, unsigned s, unsigned wCoor) {
  return StartCell(const_cast<attraktor&>(a), s, wCoor);
}

uint16_t Coor(const ViewState& v, int axis) {
  return axis == 0 ? v.wCoor1 : axis == 1 ? v.wCoor2 : v.wCoor3;
}

}  // namespace

// --- CommandDialog ----------------------------------------------------------------

CommandDialog::CommandDialog(const CommandLayout& layout, QWidget* owner)
    : ViewDialog(*layout.dialog, owner, *layout.memory, layout.firstLeft,
                 layout.firstAboveBottom),
      layout_(layout) {}

CommandDialog::~CommandDialog() {
  // Clears the global only while it still names this dialog: draw() may already have put a new one
  // there.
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
  // Shown signed: 4294967291 points appear as -5, which toAttr() turns back into the same count
  // for the 2D and 3D types.
  showText(l.pointsId, std::to_string(int32_t(v.dwNumPoints)));
  if (l.ufId) showText(l.ufId, std::to_string(int32_t(v.dwUF)));
  if (l.regionId[0]) {
    // A slot outside the arrays shows the region of slot 0; toAttr() stores no region for such a
    // slot.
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
  // The mode value is also the id of its radio button.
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
  NoteModelChange();
  attraktor& a = *ap;
  ViewState& v = *vp;
  const CommandLayout& l = layout_;

  // Each formula field names the first formula of its letter and replaces its text.
  const int formulas = a.wDimension < kMaxFormulas ? a.wDimension : kMaxFormulas;
  // An axis is matched by the first character alone: with formulas lettered x, y, z, a text
  // starting with z on the first axis sets wCoor1 to 2 and replaces formula 2. If two axes name
  // the same formula, the text of the later axis stays.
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
  // Has to follow the formulas: the start cells are found through the coordinates just set.
  storeStarts(a, v);
  if (l.regionId[0] && v.wWin < kViewArrays) {
    representation& r = a.repr[v.wWin];
    double* region[4] = {&r.dConMin, &r.dConMax, &r.dVarMin, &r.dVarMax};
    for (int j = 0; j < 4; ++j) ReadFieldNumber(itemText(l.regionId[j], kNumberChars), *region[j]);
  }
  // Only the entries are stored, last first; an upper-case letter stands for its
  // lower-case constant, any other character for none.
  for (int n = listCount(l.constantsId) - 1; n >= 0; --n) {
    // Going backwards lets the first of two entries for one letter win: b=1 above b=2 stores 2,
    // then 1.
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

// Groups the view type lacks stay empty, and CheckCommandFields() does not look at them for that
// type.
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
  // While the attractor is drawing, the same button stops it and the fields are not written back.
  if (a->bStatus != kIdle) {
    SendDrawStop(view);
    return;
  }
  // Stored before the checks, so fields that do read are kept even when others are then reported
  // as errors.
  toAttr();
  if (a->wDimension < layout_.minFormulas) {
    MessageBox(this, layout_.tooFewFormulas, "Error", MB_ICONINFORMATION);
    return;
  }
  if (!check()) {
    if (ErrorDialog(this) < 0) MessageBox(nullptr, "Can not create error dialog", "Error", MB_OK);
    return;
  }
  // toAttr() replaced only the formula texts; they are parsed again before the view starts.
  ReparseFormulas(wAttr_);
  // A fresh dialog, filled from what was just stored, for the active view.
  if (Dialog* d = OpenDialog(hCentralDlg)) {
    // The dialog closed here is normally this one, so from here on only globals and the local view
    // are used, no members.
    d->command(kCmdCloseButton, BN_CLICKED);
    if (ActAttraktor >= 0) OpenCentralDlg(uint16_t(ActAttraktor));
  }
  SendDrawStart(view);
}

void CommandDialog::closeDialog() {
  // Stores while the dialog still counts as open; closed_ and the cleared hCentralDlg then keep a
  // deactivation during end() from storing a second time.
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
  // Inserting first puts the new entry at the old one's place and moves the old one down: found 2
  // leaves the old entry at 3, to be deleted.
  listInsert(id, found, entry);
  listDelete(id, found + 1);
  return true;
}

// Runs on typing in the edit. toAttr() reads only the list entries, so a typed value counts once
// it has reached one: b=0.3 turns the b= entry into b=0.300000000000000, while an unfinished b=
// changes nothing.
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
  // Typed values belong to the start point shown, so they are stored before wActStart moves.
  storeStarts(a, *v);
  if (id != kCmdScrollBar) return;
  // wNumStart is itself a reachable index: with 3 the steps run from 0 to 3, as far as the table
  // allows.
  const uint16_t last = a.wNumStart < kMaxStarts ? a.wNumStart : kMaxStarts - 1;
  if (action == SB_LINEUP && last > a.wActStart) ++a.wActStart;
  if (action == SB_LINEDOWN && a.wActStart > 0) --a.wActStart;
  showStarts(a, *v);
}
