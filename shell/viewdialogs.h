// Which dialogs each view type has: one row per type, each defined beside its
// type (bifudlg.cpp, d2.cpp, d3.cpp), looked up by the entries of shell/dialogs.h.
#pragma once

#include <cstdint>

#include "shell/cmddlg.h"
#include "shell/justifydlg.h"

struct ViewDialogKind {
  uint16_t wType;
  const CommandLayout* layout;                    // its command dialog's controls
  CommandDialog* (*command)(QWidget* owner);      // a new command dialog of the layout
  JustifyDialog* (*justify)(QWidget* owner);      // a new justify dialog
};

extern const ViewDialogKind kBifuDialogs;
extern const ViewDialogKind kD2Dialogs;
extern const ViewDialogKind kD3Dialogs;

// The row of a view type; null for a type without dialogs.
const ViewDialogKind* DialogsOf(uint16_t wType);

// The templates, for the name-to-template lookup.
extern const DialogTemplate kBifuCmdTemplate;   // "BIFU_CMD"
extern const DialogTemplate kD2CmdTemplate;     // "D2_CMD"
extern const DialogTemplate kD3CmdTemplate;     // "D3_CMD"
extern const DialogTemplate kJustifyTemplate;   // "JUSTIFY", bifurcation and 2D
extern const DialogTemplate kRotateTemplate;    // "DLG_ROTATE"

