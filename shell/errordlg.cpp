// The error dialog "ErrorDlg": the invalid fields a command dialog's check found,
// one line each, as its Draw button left them in error_dlg_text. Only OK closes it.
#include <cstring>
#include <string>

#include "model/extern.h"
#include "model/frontend.h"  // IDOK
#include "platform/dialog.h"
#include "shell/dialogs.h"
#include "shell/resources.h"

namespace {

enum : int { kErrorText = 1200, kTextFrame = 102, kSeparator = 101 };

// Placed above its owner, the command dialog.
const DialogTemplate kErrorDlg{
    "ERRORDLG", "Errors", 53, -198, 153, 106,
    {
        {kErrorText, "Static", "", 7, 8, 139, 64, SS_LEFT},
        {kTextFrame, "BorShade", "", 5, 6, 144, 67, BSS_FRAME},
        {kSeparator, "BorShade", "", -1, 77, 155, 2, BSS_HDIP},
        {IDOK, "BorBtn", "Button", 60, 82, 32, 20, BS_DEFPUSHBUTTON | WS_TABSTOP},
    }};
const TemplateEntry kEntry(kErrorDlg);

class ErrorDlg : public Dialog {
 public:
  using Dialog::Dialog;

  void initDialog(intptr_t) override {
    setItemText(kErrorText,
                std::string(error_dlg_text, strnlen(error_dlg_text, sizeof error_dlg_text)));
  }
  void command(int id, int code) override {
    if (id == IDOK && code == BN_CLICKED) end(1);
  }
  // Neither Escape nor the close box closes it.
  void sysClose() override {}
};

}  // namespace

int ErrorDialog(QWidget* owner) {
  const DialogTemplate* t = FindDialogTemplate("ErrorDlg");
  if (t == nullptr) return -1;
  ErrorDlg dialog(*t, owner);
  return dialog.runModal();
}
