// The bifurcation command dialog ("Bifu_Cmd") and its justify dialog.
#include <cctype>
#include <cmath>
#include <cstring>

#include "model/extern.h"
#include "model/fieldnumber.h"
#include "model/lifecycle.h"
#include "shell/viewdialogs.h"
#include "shell/resources.h"
#include "view/iterate.h"
#include "view/viewstate.h"

namespace {

constexpr uint32_t kLabel = SS_LEFT;
constexpr uint32_t kEdit = WS_TABSTOP;
constexpr uint32_t kButton = BS_PUSHBUTTON | WS_TABSTOP;

// The labels beside the region rows, showing the axes' letters.
constexpr int kConstantLetter = 613;
constexpr int kFormulaLetter = 614;
// Shared by the layout's formula slot and the handler for typed text; the template writes the same
// id as a plain 601, so all of them must change together.
constexpr int kFormulaBox = 601;

}  // namespace

// The ids are literals here, and kBifuLayout and the constants above refer to the controls by the
// same numbers. A control renumbered in one place only would no longer be found by the other.
const DialogTemplate kBifuCmdTemplate = {
    "BIFU_CMD", "BIFURKATION", 32, 121, 304, 69,
    {
        {-1, "Static", "Formula", 13, 3, 40, 8, kLabel},
        {601, "ComboBox", "", 12, 13, 129, 58,
         CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP | WS_GROUP},
        {-1, "Static", "Display Region", 12, 27, 64, 8, kLabel},
        {613, "Static", "a:", 3, 40, 7, 8, kLabel},
        {602, "Edit", "", 12, 38, 62, 12, kEdit},
        {603, "Edit", "", 79, 38, 62, 12, kEdit},
        {614, "Static", "x:", 4, 56, 6, 8, kLabel},
        {604, "Edit", "", 12, 54, 62, 12, kEdit},
        {605, "Edit", "", 79, 54, 62, 12, kEdit},
        {-1, "Static", "Constants", 148, 3, 50, 8, kLabel},
        {606, "ComboBox", "", 148, 13, 57, 53, CBS_SIMPLE | WS_VSCROLL | WS_TABSTOP | WS_GROUP},
        {-1, "Static", "Starting value", 207, 3, 58, 8, kLabel},
        {607, "ComboBox", "", 207, 13, 57, 53, CBS_DROPDOWN | WS_TABSTOP | WS_GROUP},
        {-1, "Static", "UF/Points", 207, 31, 50, 8, kLabel},
        {608, "Edit", "", 207, 41, 57, 12, kEdit},
        {609, "Edit", "", 207, 53, 57, 12, kEdit},
        {105, "BorShade", "", 268, -2, 2, 72, BSS_VDIP},
        {610, "Button", "Justify", 273, 4, 27, 14, kButton | WS_GROUP},
        {591, "Button", "Draw", 273, 20, 27, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {599, "Button", "Close", 273, 37, 27, 14, kButton},
        {612, "Button", "Help", 273, 54, 27, 14, kButton},
    },
    0,  // no close box: Close writes the fields back
};

namespace {

// Stays below the template: objects of one source file are initialised in order of definition, so
// the template is complete when its entry is built.
const TemplateEntry kBifuCmdTemplateEntry(kBifuCmdTemplate);

// One axis, so only the first formula and start slots carry an id; the slots left 0 match no
// control of the template. The region ids run in pairs: 602 and 603 are the row labelled with the
// swept constant, 604 and 605 the row of the plotted formula.
const CommandLayout kBifuLayout = {
    .wType = kViewBifurcation,
    .dialog = &kBifuCmdTemplate,
    .axes = 1,
    .formulaId = {kFormulaBox, 0, 0},
    .startId = {607, 0, 0},
    .regionId = {602, 603, 604, 605},
    .startLabelId = {0, 0},
    .constantsId = 606,
    .pointsId = 609,
    .ufId = 608,
    .justifyId = 610,
    .lastModeId = 0,
    .scrollBar = false,
    .axisBox = false,
    .helpContext = 33,
    .minFormulas = 1,
    .tooFewFormulas = "Define at least one formula before starting the computation.",
    .memory = &rcbi,
    .firstLeft = 168,
    .firstAboveBottom = 167,
    .captionFormat = "%s: Bifurcation %d",
};

// Takes the full unsigned value, so it is tested before being narrowed to char: 0x161 fails here,
// though its low byte is 'a'.
bool IsLetter(unsigned c) { return c >= 'a' && c <= 'z'; }

// "%s" after a fixed head: blanks skipped, then the text up to the next blank.
bool ReadWord(const std::string& text, size_t from, std::string& word) {
  // With `from` at or past the end neither loop runs, and the result is false. The casts matter
  // because isspace is undefined for negative char values.
  size_t b = from;
  while (b < text.size() && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  size_t e = b;
  while (e < text.size() && !std::isspace(static_cast<unsigned char>(text[e]))) ++e;
  // `word` is left untouched on failure. For "x= a*x b" from 2, b stops at 3 and e at 6, giving
  // "a*x".
  if (e == b) return false;
  word = text.substr(b, e - b);
  return true;
}

// Supplies the bifurcation layout to the common command dialog and overrides two of its hooks: one
// shows the swept constant and the axis letters, the other follows typing in the formula box.
class BifuCommandDialog : public CommandDialog {
 public:
  explicit BifuCommandDialog(QWidget* owner) : CommandDialog(kBifuLayout, owner) {}

 protected:
  // The swept constant in the constants box and beside the horizontal range, the
  // plotted formula's letter beside the vertical one.
  void updateExtras(const attraktor& a, const ViewState& v) override {
    // Without a swept constant from a to z, its box and label keep their present text; the
    // formula's letter is still refreshed.
    if (IsLetter(v.wCon)) {
      const char c = char(v.wCon);
      showText(layout().constantsId,
                  std::string(1, c) + "=" + FormatFieldNumber(GETVALUE(a.hVarConstList, c)));
      showText(kConstantLetter, std::string(1, c) + ":");
    }
    showText(kFormulaLetter, std::string(1, AxisLetter(a, v.wCoor1)) + ":");
  }

  // Typing in the formula box keeps the list entry of that formula in step.
  bool commandExtra(int id, int code) override {
    if (id != kFormulaBox) return false;
    if (code == CBN_EDITCHANGE) editFormula();
    // True for every notification of the formula box, including those that change nothing here.
    return true;
  }

 private:
  void editFormula() {
    const std::string text = itemText(kFormulaBox, 99);
    // A flow's entries begin "x'=", a map's "x=".
    const bool flow = text.size() > 1 && text[1] == '\'';
    const size_t head = flow ? 3 : 2;
    const std::string prefix = text.substr(0, head);
    // The length is tested first, so a half-typed "x" or "x'" returns before the index could pass
    // the end, and the list stays as it is.
    if (text.size() < head || text[head - 1] != '=') {
      return;
    }
    std::string rest;
    // Nothing but blanks after the "=" leaves the entry alone, so clearing the right-hand side
    // while typing does not empty it.
    if (!ReadWord(text, head, rest)) return;
    replaceEntry(kFormulaBox, prefix, prefix + rest);
  }
};

class BifuJustifyDialog : public RegionJustifyDialog {
 public:
  explicit BifuJustifyDialog(QWidget* owner) : RegionJustifyDialog(kViewBifurcation, owner) {}
};

}  // namespace

// The view kind also stands in kBifuLayout and in the justify dialog's constructor, and the three
// must agree. Each factory call makes a new dialog and hands back a plain pointer.
const ViewDialogKind kBifuDialogs = {
    kViewBifurcation,
    &kBifuLayout,
    [](QWidget* owner) -> CommandDialog* { return new BifuCommandDialog(owner); },
    [](QWidget* owner) -> JustifyDialog* { return new BifuJustifyDialog(owner); },
};
