// The program's dialogs as the frame and the view windows reach them. Each
// dialog module defines its own entries; the frame and the views need nothing
// else of them.
#pragma once

#include <cstdint>

#include "model/wglobal.h"

class QWidget;

// Modal dialogs over owner. Each returns its result (1 OK, 0 Cancel), or -1 when
// the dialog could not be built.
int AttractorDialog(QWidget* owner);  // "Attraktor" for ActAttraktor (attrdlg.cpp)
int FormulaDialog(QWidget* owner);    // "Formeldialog" (fordlg.cpp)
int SettingsDialog(QWidget* owner);   // "Settings" (settings.cpp)
int ErrorDialog(QWidget* owner);      // "ErrorDlg" showing error_dlg_text (errordlg.cpp)

// The modeless command dialog of view type wType for view slot wWin of
// ActAttraktor, owned by the frame; its handle, or 0 when it could not be built
// (OpenCentralDlg gives the message).
HWND CreateCommandDialog(uint16_t wType, int16_t wWin);
// Transfers the open command dialog's fields into the attractor and the view
// (BifuToAttr, D2ToAttr, D3ToAttr by wType), and refreshes it from them
// (UpdateBifuDlg, UpdateD2Dlg, UpdateD3Dlg).
void CommandDialogToAttr(HWND dialog, uint16_t wType, uint16_t wAttr, uint16_t wWin);
void UpdateCommandDialog(HWND dialog, uint16_t wType, uint16_t wAttr, uint16_t wWin);
// The constants or start points of attractor wAttr changed from outside the
// command dialog: an open one that serves a view of it shows them (and so writes
// the new values, not its old ones, back when it next transfers).
void RefreshCommandValues(uint16_t wAttr);
// A run started or ended: the open command and justify dialogs enable their Draw
// as their own view now may draw, whichever view of the attractor ran.
void RefreshDrawButtons();

// With the Axis box checked (bScale2D), clears the bifurcation or 2D view in slot
// wWin of attractor wAttr and draws the scale of its region, as each justify step
// does; also after a zoom and a Zoom Back, so the axes come back with the picture.
void DrawRegionScale(uint16_t wAttr, uint16_t wWin);

// Opens (or reopens) the justify dialog for view slot wWin of attractor wAttr.
// Returns 1 when it opened; otherwise it has said why ("Can't open justify box!").
int OpenJustifyDlg(uint16_t wAttr, uint16_t wWin, HWND hParent);

// The frame's operation: closes an open command dialog and opens the one for the
// type of the attractor's active view. 1 when it opened (cmddlg.cpp).
int OpenCentralDlg(uint16_t wAttractorIndex);
