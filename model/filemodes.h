// The two modes of LOADFILE and SAVEFILE, one per file format.
#pragma once

#include <cstdint>

#include "model/wglobal.h"

// Formula files (.for): the collection and the list of the formula dialog hDlg.
uint16_t LoadFormulaFile(HWND hDlg);
uint16_t SaveFormulaFile(HWND hDlg);

// Attractor files (.spz): one attractor with its views.
uint16_t LoadSpecificationFile(HWND hDlg);
uint16_t SaveSpecificationFile(HWND hDlg, uint16_t wAttr, const char* lpFile, int16_t bSaveAs);
