/*
 * Holds the model's shared tables, window handles and settings, and puts the settings back to
 * their start values on request. Static storage zeroes what has no initialiser, so at program
 * start every attractor slot reads kSlotFree.
 */
#include "model/extern.h"

#include <cstring>

attraktor Attractor[kMaxAttractors];
int16_t ActAttraktor = -1;
char AlleFormeln[kCollectionSize][kFormulaField];
int16_t AnzFormel = 0;
attraktor HelpAttr;

HWND hwndFrame = 0;
HWND hwndMDIClient = 0;
HWND hCentralDlg = 0;
HWND hJustifyDlg = 0;

const char DlgName[3][25] = {"Bifu_Cmd", "D2_Cmd", "D3_Cmd"};
const char DlgJustifyName[3][25] = {"Justify", "Justify", "DLG_ROTATE"};
const char TypeName[3][25] = {"Bifurcation", "2D Attractor", "3D Attractor"};

// Sized by kMaxStarts: raising that limit without adding colours leaves the new entries 0, which
// is black.
const COLORREF rgbPalette[kMaxStarts] = {
    RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),   RGB(255, 255, 0),
    RGB(255, 0, 255), RGB(0, 255, 255), RGB(128, 128, 0), RGB(0, 128, 128),
};

// ResetSettings repeats these start values; change both together, or a reset differs from a fresh
// start.
double dTransFactor = 0.1;
double dRotationAngle = 80.0;
double dZooming3D = 1.05;
double dZooming2D = 1.1;
double dIteration = 0.1;
Integrator bIntegrator = Integrator::kEuler;
double dTolerance = kDefaultTolerance;
uint8_t bScale2D = 0;

RECT16 rcd2, rcd2j, rcd3, rcd3j, rcbi;

char error_dlg_text[kErrorTextField];

// Leaves attractors, formulas and window handles untouched.
void ResetSettings() {
  dTransFactor = 0.1;
  dRotationAngle = 80.0;
  dZooming3D = 1.05;
  dZooming2D = 1.1;
  dIteration = 0.1;
  bIntegrator = Integrator::kEuler;
  dTolerance = kDefaultTolerance;
  bScale2D = 0;
  rcd2 = rcd2j = rcd3 = rcd3j = rcbi = RECT16{};
  std::memset(error_dlg_text, 0, sizeof error_dlg_text);
}
