// The attractor dialog "Attraktor": which formulas of the collection make up the
// active attractor, its start points and its name. Nothing reaches the attractor
// before OK, except that Copy adds its formulas to the collection at once.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <QLineEdit>

#include "formula/formel.h"
#include "model/extern.h"
#include "model/fieldnumber.h"
#include "model/formulasort.h"
#include "model/lifecycle.h"
#include "platform/dialog.h"
#include "platform/help.h"
#include "platform/messagebox.h"
#include "shell/dialogs.h"
#include "shell/resources.h"
#include "view/viewstate.h"

namespace {

enum : int {
  kCopy = 105,
  kAll = 501,       // the collection
  kAdd = 502,
  kRemove = 503,
  kActual = 504,    // the attractor's formulas, sorted: their order is the coordinates'
  kPointText = 505,
  kPointScroll = 506,
  kName = 507,
  kAddStart = 508,
  kDelStart = 509,
  kFirstCoord = 510,  // 510..519: coordinate i of the current start point
  kHelpContext = 25,
};

// The ten coordinate edits, 12 units apart.
#define COORD(i) {kFirstCoord + (i), "Edit", "", 244, 19 + 12 * (i), 59, 12, WS_TABSTOP}

// The middle column is wide enough for the arrows in a font whose ">" is wider than
// its average letter; the columns right of it stand 16 units further right.
const DialogTemplate kAttraktor{
    "Attraktor", "Attractor", 24, 16, 307, 197,
    {
        {-1, "Static", "All Formulas", 6, 11, 54, 8, SS_LEFT},
        {kAll, "ListBox", "", 6, 22, 79, 112, WS_VSCROLL | WS_TABSTOP},
        {-1, "Static", "Add", 90, 58, 18, 7, SS_LEFT},
        {kAdd, "Button", ">>>>>>>>>>", 90, 66, 62, 9, WS_TABSTOP},
        {-1, "Static", "Remove", 90, 78, 32, 8, SS_LEFT},
        {kRemove, "Button", "<<<<<<<<<<", 90, 86, 62, 9, WS_TABSTOP},
        {-1, "Static", "Actual Attractor", 157, 11, 58, 8, SS_LEFT},
        {kActual, "ListBox", "", 158, 22, 79, 81, LBS_SORT | WS_VSCROLL | WS_TABSTOP},
        {kCopy, "Button", "<<<<< Copy", 157, 109, 52, 10, WS_TABSTOP},
        {-1, "Static", "Name:", 84, 145, 24, 9, SS_LEFT},
        {kName, "Edit", "", 114, 144, 92, 12, WS_TABSTOP},
        {-1, "Static", "Startpoints", 247, 10, 42, 8, SS_LEFT},
        COORD(0), COORD(1), COORD(2), COORD(3), COORD(4),
        COORD(5), COORD(6), COORD(7), COORD(8), COORD(9),
        {kPointText, "Edit", "", 244, 141, 49, 12, ES_READONLY},
        {kPointScroll, "ScrollBar", "", 294, 141, 9, 12, SBS_VERT | WS_TABSTOP},
        {kAddStart, "Button", "Add", 244, 154, 18, 10, WS_TABSTOP},
        {kDelStart, "Button", "Del", 286, 155, 18, 10, WS_TABSTOP},
        {103, "BorShade", "", -1, 167, 309, 3, BSS_HDIP},
        {IDOK, "BorBtn", "Button", 10, 172, 32, 20, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {IDHELP, "BorBtn", "Button", 137, 172, 32, 20, WS_TABSTOP},
        {IDCANCEL, "BorBtn", "Button", 264, 172, 32, 20, WS_TABSTOP},
    }};
#undef COORD
const TemplateEntry kEntry(kAttraktor);

// "=" for a map, "'" for a flow: the character after the variable.
char Kind(const std::string& formula) { return formula.size() > 1 ? formula[1] : '\0'; }

void Inform(QWidget* owner, const char* text, const char* caption) {
  MessageBox(owner, text, caption, MB_OK | MB_ICONINFORMATION);
}

class AttractorDlg : public Dialog {
 public:
  AttractorDlg(const DialogTemplate& t, QWidget* owner, uint16_t wAttr)
      : Dialog(t, owner), wAttr_(wAttr) {}

  // OK closed an open command dialog, to be opened again once this one is gone.
  bool reopenCommandDialog() const { return reopen_; }

  void initDialog(intptr_t) override {
    const attraktor& a = Attractor[wAttr_];
    std::copy(std::begin(a.dStart), std::end(a.dStart), std::begin(HelpAttr.dStart));
    HelpAttr.wNumStart = std::min<uint16_t>(a.wNumStart, kMaxStarts - 1);
    HelpAttr.wActStart = std::min(a.wActStart, HelpAttr.wNumStart);

    for (int i = 0; i < AnzFormel; ++i) listAdd(kAll, AlleFormeln[i]);
    setItemText(kName, a.name);
    if (QLineEdit* name = itemEdit(kName)) name->setMaxLength(kNameField - 1);
    // A tab stop, so that the arrow keys step through the start points.
    if (QWidget* bar = item(kPointScroll)) bar->setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < kMaxFormulas && a.formel[i][0] != '\0'; ++i)
      listAdd(kActual, std::string(a.formel[i], strnlen(a.formel[i], kFormulaField)));
    SortStartPoints(a);
    DrawStartPoints();
  }

  void command(int id, int code) override {
    // A double click takes a formula over or gives it back, as the arrows do.
    if (code == LBN_DBLCLK && id == kAll) return AddFormula();
    if (code == LBN_DBLCLK && id == kActual) return RemoveFormula();
    if (code != BN_CLICKED) return;
    switch (id) {
      case kAdd: AddFormula(); break;
      case kRemove: RemoveFormula(); break;
      case kCopy: Copy(); break;
      case kAddStart: AddStartPoint(); break;
      case kDelStart: DeleteStartPoint(); break;
      case IDOK: Ok(); break;
      case IDCANCEL: end(0); break;
      case IDHELP: WinHelp(this, "tarvol.hlp", HELP_CONTEXT, kHelpContext); break;
    }
  }

  // The upper arrow goes to the next start point, the lower one to the previous.
  void scroll(int id, int action) override {
    if (id != kPointScroll) return;
    ReadStartPoints();
    if (action == SB_LINEUP && HelpAttr.wActStart < HelpAttr.wNumStart) ++HelpAttr.wActStart;
    if (action == SB_LINEDOWN && HelpAttr.wActStart > 0) --HelpAttr.wActStart;
    DrawStartPoints();
  }

 private:
  int FormulaCount() const { return std::min(listCount(kActual), int(kMaxFormulas)); }

  // The list sorts the formulas; an attractor whose formulas were not in that order
  // (a file from elsewhere) has its coordinates moved with them, so that each field
  // shows its formula's value and OK keeps what the attractor means.
  void SortStartPoints(const attraktor& a) {
    int n = 0;
    while (n < kMaxFormulas && a.formel[n][0] != '\0') ++n;
    for (int i = 0; i < kMaxFormulas; ++i) sortedFrom_[i] = i;
    // Stable, as the list places a formula after those equal to it.
    std::stable_sort(sortedFrom_, sortedFrom_ + n, [&a](int p, int q) {
      return CompareFormulas(a.formel[p], a.formel[q]) < 0;
    });
    for (int s = 0; s < kMaxStarts; ++s) {
      double* point = HelpAttr.dStart + kCoords * s;
      double old[kCoords];
      std::copy(point, point + kCoords, old);
      for (int i = 0; i < n; ++i) point[i] = old[sortedFrom_[i]];
    }
  }

  // The views' axes follow their formulas to the sorted places.
  void SortViewAxes() {
    int sortedTo[kMaxFormulas];
    for (int i = 0; i < kMaxFormulas; ++i) sortedTo[sortedFrom_[i]] = i;
    for (uint16_t w = 0; w < kMaxViews; ++w) {
      ViewState* v = SlotView(wAttr_, w);
      if (!v) continue;
      for (uint16_t* c : {&v->wCoor1, &v->wCoor2, &v->wCoor3})
        if (*c < kMaxFormulas) *c = uint16_t(sortedTo[*c]);
    }
  }

  // Each field that reads as a letter, "=" and a number stores the number as
  // coordinate i of the current point; any other text keeps the stored value.
  void ReadStartPoints() {
    double* point = HelpAttr.dStart + kCoords * HelpAttr.wActStart;
    for (int i = 0; i < FormulaCount(); ++i) {
      const std::string text = itemText(kFirstCoord + i, 49);
      if (text.size() >= 2 && text[1] == '=')
        ReadFieldNumber(std::string_view(text).substr(2), point[i]);
    }
  }

  void DrawStartPoints() {
    const double* point = HelpAttr.dStart + kCoords * HelpAttr.wActStart;
    const int n = FormulaCount();
    for (int i = 0; i < kMaxFormulas; ++i) {
      if (i < n) {
        const std::string f = listText(kActual, i);
        setItemText(kFirstCoord + i, std::string(1, f.empty() ? ' ' : f[0]) + "=" +
                                         FormatFieldNumber(point[i]));
      } else {
        setItemText(kFirstCoord + i, " ");
      }
      // Fields of no formula take no input and no tab stop.
      enableItem(kFirstCoord + i, i < n);
    }
    char text[40];
    std::snprintf(text, sizeof text, "Point %d of %d", HelpAttr.wActStart, HelpAttr.wNumStart);
    setItemText(kPointText, text);
  }

  // Typed start values are read first: they stay with their places, whatever the
  // list then does.
  void AddFormula() {
    if (listCount(kActual) >= kMaxFormulas) return;
    ReadStartPoints();
    const bool empty = listCount(kActual) == 0;
    const char kind = empty ? '\0' : Kind(listText(kActual, 0));
    const int sel = listSelection(kAll);
    if (sel < 0) {
      Inform(this, "No formula selected!", "Error");
      DrawStartPoints();
      return;
    }
    const std::string formula = listText(kAll, sel);
    // A formula file is read unchecked; what does not parse would compute nothing.
    std::string scratch = formula;
    if (CHECKFORMULA(scratch.data()) == 0) {
      MessageBox(this, "Syntax of formula incorrect!", "Error", MB_OK);
      return;
    }
    if (!empty && Kind(formula) != kind) {
      MessageBeep();  // a map and a flow do not mix
      return;
    }
    listAdd(kActual, formula);  // sorted as CompareFormulas sorts
    DrawStartPoints();
  }

  void RemoveFormula() {
    ReadStartPoints();
    const int sel = listSelection(kActual);
    if (sel < 0)
      Inform(this, "Select formula before removing it!", "Information");
    else
      listDelete(kActual, sel);
    DrawStartPoints();
  }

  // The attractor's formulas as they were when the dialog opened go into the
  // collection unless it has them already; what does not fit is said once.
  void Copy() {
    const attraktor& a = Attractor[wAttr_];
    bool full = false;
    for (int i = 0; i < std::min<int>(a.wDimension, kMaxFormulas); ++i) {
      const char* f = a.formel[i];
      if (f[0] == '\0') continue;
      bool known = false;
      for (int k = 0; k < AnzFormel && !known; ++k)
        known = std::strncmp(AlleFormeln[k], f, kFormulaField) == 0;
      if (known) continue;
      if (AnzFormel >= kCollectionSize) {
        full = true;
        continue;
      }
      std::snprintf(AlleFormeln[AnzFormel], kFormulaField, "%.*s", kFormulaField - 1, f);
      listAdd(kAll, AlleFormeln[AnzFormel]);
      ++AnzFormel;
    }
    if (full) Inform(this, "The formula collection is full.", "Information");
  }

  void AddStartPoint() {
    ReadStartPoints();
    if (HelpAttr.wNumStart < kMaxStarts - 1) ++HelpAttr.wNumStart;
    HelpAttr.wActStart = HelpAttr.wNumStart;
    DrawStartPoints();
  }

  // The later points move down one place; the former last one's values stay
  // stored beyond the new last point.
  void DeleteStartPoint() {
    ReadStartPoints();
    if (HelpAttr.wNumStart > 0) {
      for (int k = kCoords * HelpAttr.wActStart; k < kCoords * HelpAttr.wNumStart; ++k)
        HelpAttr.dStart[k] = HelpAttr.dStart[k + kCoords];
      --HelpAttr.wNumStart;
      HelpAttr.wActStart = std::min(HelpAttr.wActStart, HelpAttr.wNumStart);
    }
    DrawStartPoints();
  }

  void Ok() {
    const int n = FormulaCount();
    // Refused before anything changes, so a Cancel after it leaves all as it was.
    if (n == 0) {
      Inform(this, "Add at least one formula!", "Information");
      return;
    }
    // A name is kept in Latin-1: other letters would turn into "?".
    if (!itemTextBelow(kName, 0x100)) {
      Inform(this, "The name can hold Latin-1 characters only!", "Error");
      focusItem(kName);
      return;
    }
    // The command dialog writes its fields back as it closes, before the formulas
    // it shows change under it.
    if (hCentralDlg != 0) {
      if (Dialog* central = DialogFromHandle(hCentralDlg))
        central->command(kCmdCloseButton, BN_CLICKED);
      reopen_ = true;
    }

    ReadStartPoints();
    attraktor& a = Attractor[wAttr_];
    std::copy(std::begin(HelpAttr.dStart), std::end(HelpAttr.dStart), std::begin(a.dStart));
    a.wNumStart = HelpAttr.wNumStart;
    a.wActStart = HelpAttr.wActStart;

    SortViewAxes();
    a.wDimension = uint16_t(n);
    for (int i = 0; i < n; ++i)
      std::snprintf(a.formel[i], kFormulaField, "%.*s", kFormulaField - 1,
                    listText(kActual, i).c_str());
    for (int i = n; i < kMaxFormulas; ++i) {
      if (a.hNodeBuffer[i] != nullptr) DELETENODEBUFFER(a.hNodeBuffer[i]);
      a.hNodeBuffer[i] = nullptr;
      std::memset(a.formel[i], 0, kFormulaField);
    }
    // Letters take the states the new formulas give them (values stay): a letter
    // that was a variable of a removed formula is a constant again where it is used.
    INITVARCONSTLIST(a.hVarConstList);
    ReparseFormulas(wAttr_);

    // An emptied name field keeps the name: the frame title and the menu need one.
    const std::string name = itemText(kName, kNameField - 1);
    if (!name.empty()) std::snprintf(a.name, kNameField, "%s", name.c_str());

    InitNewAttractor(wAttr_);
    end(1);
  }

  uint16_t wAttr_;
  bool reopen_ = false;
  int sortedFrom_[kMaxFormulas];  // list place i showed the attractor's formula sortedFrom_[i]
};

}  // namespace

int AttractorDialog(QWidget* owner) {
  if (ActAttraktor < 0 || ActAttraktor >= kMaxAttractors ||
      Attractor[ActAttraktor].bUsed == kSlotFree)
    return 0;
  const uint16_t wAttr = uint16_t(ActAttraktor);
  if (Attractor[wAttr].bStatus != kIdle) {
    Inform(owner, "Can't modify attractor during calculation.", "Error");
    return 1;
  }
  const DialogTemplate* t = FindDialogTemplate("Attraktor");
  if (t == nullptr) return -1;
  AttractorDlg dialog(*t, owner, wAttr);
  const int result = dialog.runModal();
  if (dialog.reopenCommandDialog()) OpenCentralDlg(wAttr);
  return result;
}
