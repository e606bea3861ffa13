// Stand-ins for the dialog modules that are not in the program yet: each
// refuses quietly, so that a command whose dialog is missing does nothing.
// A module that lands deletes its entries here.
#include "shell/dialogs.h"

HWND CreateCommandDialog(uint16_t, int16_t) { return 0; }
void CommandDialogToAttr(HWND, uint16_t, uint16_t, uint16_t) {}
void UpdateCommandDialog(HWND, uint16_t, uint16_t, uint16_t) {}

int OpenJustifyDlg(uint16_t, uint16_t, HWND) { return 0; }
