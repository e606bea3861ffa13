// Frontend: everything the model and the view computation ask of the user
// interface. The Qt program implements it with windows and dialogs, tarvol-cli
// headless, the tests with a recording one. The model never reaches a window
// any other way.
#pragma once

#include <cstdint>
#include <string>

#include "model/wglobal.h"

struct ViewState;

// Message box buttons and icons, and its answers.
enum : unsigned { MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ICONINFORMATION = 0x40 };
enum : int { IDOK = 1, IDCANCEL = 2 };

// Options of the file name dialogs.
enum : unsigned {
  OFN_OVERWRITEPROMPT = 0x2,
  OFN_PATHMUSTEXIST = 0x800,
  OFN_FILEMUSTEXIST = 0x1000,
};

// What a file name dialog shows: "Load Attractor", "Attractor", "*.spz", flags.
struct FileDialog {
  const char* title;
  const char* filterName;
  const char* pattern;
  unsigned flags;
};

// Control ids the model addresses in dialogs.
enum : int {
  kCmdDrawButton = 591,      // Draw/STOP of a command dialog
  kCmdAxisBox = 593,         // "Axis" check box
  kCmdCloseButton = 599,     // Close of a command dialog
  kJustifyDrawButton = 17,   // Draw/STOP of a justify dialog
  kFormulaList = 301,        // the formula collection dialog's list
};

class Frontend {
 public:
  virtual ~Frontend() = default;

  // A message box owned by owner (0: none); returns IDOK or IDCANCEL.
  virtual int messageBox(HWND owner, const char* text, const char* caption,
                         unsigned flags) = 0;
  // Title of the frame (hwndFrame), a view or a dialog.
  virtual void setTitle(HWND window, const char* text) = 0;

  // The attractor entries (550 + i) of the "&Attractor" pop-up, below its last separator.
  virtual void appendAttractorEntry(int command, const char* text) = 0;
  virtual void setAttractorEntryText(int command, const char* text) = 0;
  virtual void checkAttractorEntry(int command, bool checked) = 0;
  virtual void deleteAttractorEntry(int command) = 0;

  // The document area that holds the views.
  virtual void showDocumentArea(bool visible) = 0;
  // A close request: a view closes (running Close_Window), a justify dialog closes.
  virtual void closeWindow(HWND window) = 0;
  // A command (a button id) sent to a dialog, such as 599 Close of a command dialog.
  virtual void dialogCommand(HWND dialog, int id) = 0;
  virtual void setDialogItemText(HWND dialog, int id, const char* text) = 0;
  virtual bool isDialogButtonChecked(HWND dialog, int id) = 0;
  // Refreshes the open command dialog from view slot wWin of attractor wAttr.
  virtual void updateCommandDialog(HWND dialog, uint16_t wType, uint16_t wAttr,
                                   uint16_t wWin) = 0;

  // Runs the attractor dialog for ActAttraktor modally; 1 for OK, 0 for Cancel.
  virtual int runAttractorDialog() = 0;

  // Creates a view window of ActAttraktor in slot, titled title. The new view
  // initialises its state with InitViewState (view/viewstate.h), passing
  // bifurcationStart on, and becomes the active view. Returns 0 on failure.
  virtual HWND createView(const char* title, uint16_t wType, uint16_t slot,
                          bool bifurcationStart) = 0;
  // The state of a view window, null for a handle that names no view.
  virtual ViewState* viewState(HWND view) = 0;

  // File name dialogs; an empty result means cancelled.
  virtual std::string openFileName(HWND owner, const FileDialog& dialog) = 0;
  virtual std::string saveFileName(HWND owner, const FileDialog& dialog) = 0;

  // A list box or combo box of a dialog: empty it, append an item, select an item.
  virtual void listReset(HWND dialog, int id) = 0;
  virtual void listAdd(HWND dialog, int id, const char* text) = 0;
  virtual void listSelect(HWND dialog, int id, int index) = 0;
};

// The front end in use. Until one is set, a silent one answers: OK to every
// message box, Cancel to every dialog, and no windows.
Frontend& UI();
void SetFrontend(Frontend* frontend);  // null restores the silent one
