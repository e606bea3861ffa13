// The formula collection dialog "Formeldialog": typed formulas are checked and
// appended, formulas deleted, the collection cleared, saved and loaded. Every
// change is made in the collection at once; OK and Cancel only close the dialog.
#include <cstring>
#include <limits>
#include <string>

#include <QKeyEvent>
#include <QLineEdit>

#include "formula/formel.h"
#include "model/extern.h"
#include "model/files.h"
#include "platform/dialog.h"
#include "platform/help.h"
#include "platform/messagebox.h"
#include "shell/dialogs.h"
#include "shell/resources.h"

namespace {

enum : int {
  kList = kFormulaList,  // 301: the collection, with an edit field for a new formula
  kInsert = 302,
  kLoad = 303,
  kClear = 304,
  kSave = 305,
  kDelete = 306,
  kHelpContext = 32,
};

const DialogTemplate kFormeldialog{
    "Formeldialog", "Formula - Collection", 40, 24, 216, 181,
    {
        {kList, "ComboBox", "", 17, 19, 140, 122, CBS_SIMPLE | WS_VSCROLL | WS_TABSTOP},
        {kLoad, "Button", "Load", 176, 23, 33, 18, WS_TABSTOP},
        {kSave, "Button", "Save", 176, 47, 33, 18, WS_TABSTOP},
        {kClear, "Button", "Clear", 176, 71, 33, 18, WS_TABSTOP},
        {kInsert, "Button", "Insert", 176, 95, 33, 18, WS_TABSTOP},
        {kDelete, "Button", "Delete", 176, 119, 33, 18, WS_TABSTOP},
        // The template gives the line the number of Clear too; it sends nothing.
        {kClear, "BorShade", "", 1, 143, 215, 4, BSS_HDIP},
        {IDOK, "BorBtn", "Button", 8, 151, 32, 20, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {IDHELP, "BorBtn", "Button", 92, 151, 31, 20, WS_TABSTOP},
        {IDCANCEL, "BorBtn", "Button", 175, 151, 32, 20, WS_TABSTOP},
    }};
const TemplateEntry kEntry(kFormeldialog);

void Inform(QWidget* owner, const char* text) {
  MessageBox(owner, text, "Information", MB_OK | MB_ICONINFORMATION);
}

class FormulaDlg : public Dialog {
 public:
  using Dialog::Dialog;

  void initDialog(intptr_t) override {
    if (QLineEdit* edit = itemEdit(kList)) edit->installEventFilter(this);
    focusItem(kInsert);
    for (int i = 0; i < AnzFormel; ++i) listAdd(kList, AlleFormeln[i]);
    if (AnzFormel > 0) listSelect(kList, 0);
  }

  void command(int id, int code) override {
    if (code != BN_CLICKED) return;
    switch (id) {
      case kInsert: Insert(); break;
      case kDelete: Delete(); break;
      case kClear: Clear(); break;
      case kLoad: LOADFILE(handle(), kFileFormulas); break;
      case kSave: SAVEFILE(handle(), kFileFormulas, 0, nullptr, 0); break;
      case IDOK: end(1); break;
      case IDCANCEL: end(0); break;
      case IDHELP: WinHelp(this, "tarvol.hlp", HELP_CONTEXT, kHelpContext); break;
    }
  }

 protected:
  // Return in the edit field inserts what was typed there rather than closing the
  // dialog over it; everywhere else it is OK.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && watched == itemEdit(kList)) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Insert();
        return true;
      }
    }
    return Dialog::eventFilter(watched, e);
  }

 private:
  void Insert() {
    // Read whole: a text cut short could be another valid formula. The check
    // removes the blanks and refuses what is still too long; a letter beyond
    // ASCII is no formula's, and would not reach the check as typed.
    std::string text = itemText(kList, std::numeric_limits<int>::max());
    if (!itemTextBelow(kList, 0x80) || CHECKFORMULA(text.data()) == 0) {
      MessageBox(this, "Syntax of formula incorrect!", "Error", MB_OK);
      return;
    }
    const char* formula = text.c_str();  // now without blanks
    for (int i = 0; i < AnzFormel; ++i)
      if (std::strcmp(AlleFormeln[i], formula) == 0) {
        Inform(this, "Formula already exists!");
        return;
      }
    if (AnzFormel >= kCollectionSize) {
      Inform(this, "The formula collection is full.");
      return;
    }
    std::strncpy(AlleFormeln[AnzFormel], formula, kFormulaField - 1);
    AlleFormeln[AnzFormel][kFormulaField - 1] = '\0';
    listAdd(kList, AlleFormeln[AnzFormel]);
    ++AnzFormel;
  }

  // Deletes the selected formula and selects the one that takes its place, or
  // the one before it when it was the last. Without a selection nothing goes.
  void Delete() {
    if (AnzFormel <= 0) return;
    int cbIndex = listSelection(kList);
    if (cbIndex < 0 || cbIndex >= AnzFormel) return;
    listDelete(kList, cbIndex);
    --AnzFormel;
    for (int i = cbIndex; i < AnzFormel; ++i)
      std::memcpy(AlleFormeln[i], AlleFormeln[i + 1], kFormulaField);
    std::memset(AlleFormeln[AnzFormel], 0, kFormulaField);
    if (cbIndex == AnzFormel) --cbIndex;
    if (cbIndex >= 0) listSelect(kList, cbIndex);
  }

  void Clear() {
    AnzFormel = 0;
    listReset(kList);
    std::memset(AlleFormeln, 0, sizeof AlleFormeln);
  }
};

}  // namespace

int FormulaDialog(QWidget* owner) {
  const DialogTemplate* t = FindDialogTemplate("Formeldialog");
  if (t == nullptr) return -1;
  FormulaDlg dialog(*t, owner);
  return dialog.runModal();
}
