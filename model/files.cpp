/*
 * Passes each load or save on to the routine of the format that mode names and hands back its
 * result unchanged; wAttr, lpFile and bSaveAs matter only to specification saves.
 */
#include "model/files.h"

#include "model/filemodes.h"

uint16_t LOADFILE(HWND hDlg, int16_t mode) {
  switch (mode) {
    case kFileFormulas:
      return LoadFormulaFile(hDlg);
    case kFileSpecification:
      return LoadSpecificationFile(hDlg);
    default:
      return 1;
  }
}

uint16_t SAVEFILE(HWND hDlg, int16_t mode, uint16_t wAttr, char* lpFile, int16_t bSaveAs) {
  switch (mode) {
    case kFileFormulas:
      return SaveFormulaFile(hDlg);
    case kFileSpecification:
      return SaveSpecificationFile(hDlg, wAttr, lpFile, bSaveAs);
    default:
      return 1;
  }
}
