// The settings dialog "Settings": the five step settings of the justify dialogs
// and of the flows' integration, and the flows' integrator, in force for this run.
#include "model/extern.h"
#include "model/changes.h"
#include "model/fieldnumber.h"
#include "platform/dialog.h"
#include "platform/help.h"
#include "platform/messagebox.h"
#include "shell/dialogs.h"
#include "shell/resources.h"

namespace {

enum : int { kFirstField = 999, kIntegrator = 1004, kSeparator = 105, kHelpContext = 27 };

// The integrator list in the order of Integrator's values.
const char* const kIntegratorItems[kIntegrators] = {"Euler", "RK4", "Dopri5"};

const DialogTemplate kSettings{
    "SETTINGS", "Settings", 86, 28, 132, 163,
    {
        {-1, "Static", "Translationfactor", 11, 5, 112, 8, SS_LEFT},
        {999, "Edit", "", 11, 15, 112, 12, WS_TABSTOP},
        {-1, "Static", "Rotationangle", 11, 30, 112, 8, SS_LEFT},
        {1000, "Edit", "", 11, 40, 112, 12, WS_TABSTOP},
        {-1, "Static", "Zoomingfactor 3D", 11, 55, 112, 8, SS_LEFT},
        {1001, "Edit", "", 11, 65, 112, 12, WS_TABSTOP},
        {-1, "Static", "Zoomingfactor 2D", 11, 80, 112, 8, SS_LEFT},
        {1002, "Edit", "", 11, 90, 112, 12, WS_TABSTOP},
        {-1, "Static", "Iteration", 11, 104, 54, 8, SS_LEFT},
        {1003, "Edit", "", 11, 115, 54, 12, WS_TABSTOP},
        {-1, "Static", "Integrator", 69, 104, 54, 8, SS_LEFT},
        {kIntegrator, "ComboBox", "", 69, 114, 54, 40,
         CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
        {kSeparator, "BorShade", "", -1, 129, 134, 2, BSS_HDIP},
        {IDOK, "BorBtn", "Button", 11, 138, 32, 20, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {IDHELP, "BorBtn", "Button", 51, 138, 32, 20, WS_TABSTOP},
        {IDCANCEL, "BorBtn", "Button", 90, 138, 32, 20, WS_TABSTOP},
    }};
const TemplateEntry kEntry(kSettings);

// The settings in field order, with the value a field of 0 or less gives.
struct Setting {
  double* value;
  double fallback;
};
const Setting kSettingsByField[] = {
    {&dTransFactor, 0.1}, {&dRotationAngle, 80.0}, {&dZooming3D, 1.05},
    {&dZooming2D, 1.1},   {&dIteration, 0.1},
};

class SettingsDlg : public Dialog {
 public:
  using Dialog::Dialog;

  void initDialog(intptr_t) override {
    int id = kFirstField;
    for (const Setting& s : kSettingsByField) setItemText(id++, FormatFieldNumber(*s.value));
    for (const char* item : kIntegratorItems) listAdd(kIntegrator, item);
    listSelect(kIntegrator, int(bIntegrator));
  }

  void command(int id, int code) override {
    if (code != BN_CLICKED) return;
    switch (id) {
      case IDOK:
        if (UpdateSettings())
          end(1);
        else
          MessageBox(this, "Please enter a valid number!", "Error", MB_OK);
        break;
      case IDCANCEL:
        end(0);
        break;
      case IDHELP:
        WinHelp(this, "tarvol.hlp", HELP_CONTEXT, kHelpContext);
        break;
    }
  }

 private:
  // Every field that reads as a number is in force at once, even when another
  // one does not read and the dialog stays open. True when all five read.
  bool UpdateSettings() {
    NoteModelChange();  // the integration step and the integrator are among them
    const int chosen = listSelection(kIntegrator);
    if (chosen >= 0 && chosen < kIntegrators) bIntegrator = Integrator(chosen);
    bool all = true;
    int id = kFirstField;
    for (const Setting& s : kSettingsByField) {
      double v;
      if (!ReadFieldNumber(itemText(id++, 99), v))
        all = false;
      else
        *s.value = v > 0 ? v : s.fallback;
    }
    return all;
  }
};

}  // namespace

int SettingsDialog(QWidget* owner) {
  const DialogTemplate* t = FindDialogTemplate("Settings");
  if (t == nullptr) return -1;
  SettingsDlg dialog(*t, owner);
  return dialog.runModal();
}
