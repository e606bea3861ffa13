// The global tables of the model. All of them live for the whole run.
#pragma once

#include "model/wglobal.h"
#include "model/colour.h"
#include "formula/integrator.h"

extern attraktor Attractor[kMaxAttractors];
// Whether w names an attractor slot that is not free.
inline bool AttractorInUse(int w) {
  return ValidAttractorIndex(w) && Attractor[w].bUsed != kSlotFree;
}
extern int16_t ActAttraktor;  // the active attractor, -1 when none
extern char AlleFormeln[kCollectionSize][kFormulaField];  // the formula collection
extern int16_t AnzFormel;     // formulas in the collection
extern attraktor HelpAttr;    // the attractor dialog's working copy of the start points

extern HWND hwndFrame;
extern HWND hwndMDIClient;
extern HWND hCentralDlg;  // the open command dialog, 0 if none
extern HWND hJustifyDlg;  // the open justify dialog, 0 if none

extern const char DlgName[3][25];
extern const char DlgJustifyName[3][25];
extern const char TypeName[3][25];  // by view type: "Bifurcation", "2D Attractor", "3D Attractor"

// Orbit colours; orbit i is drawn in colour i. Pens are selected by colour, so the
// palette also stands for the eight orbit pens; white erases polygons.
extern const COLORREF rgbPalette[kMaxStarts];
inline constexpr COLORREF hBkgColor = kWhite;

// Settings of the settings dialog and the 2D scale switch, held for one run.
extern double dTransFactor;    // shift step of the 2D and bifurcation justify dialogs
extern double dRotationAngle;  // a 3D rotation step is 3.1415926 / dRotationAngle
extern double dZooming3D;
extern double dZooming2D;
extern double dIteration;      // integration step of flows
extern Integrator bIntegrator;  // how flows take it (the settings' "Integrator")
extern double dTolerance;       // dopri5's error tolerance
extern uint8_t bScale2D;

// Kept dialog positions.
extern RECT16 rcd2, rcd2j, rcd3, rcd3j, rcbi;

extern char error_dlg_text[kErrorTextField];

// Puts the settings, bScale2D, the dialog positions and the error text back
// to their start-up values.
void ResetSettings();
