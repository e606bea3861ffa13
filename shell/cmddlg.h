// The command dialogs of the three view types, written once.
//
// A command dialog edits the settings of the active view and its attractor
// (formulas on the axes, constants, start point, points, mode, display region) and
// starts and stops the view. It is modeless, at most one is open (hCentralDlg),
// and it belongs to the active view.
//
// What differs between the view types is data: a CommandLayout names the controls
// a type's command dialog has; the few behaviours of their own (the bifurcation
// dialog's formula editing and letters) are small overrides. The templates and
// layouts live beside their types: bifudlg.cpp, d2.cpp, d3.cpp; which type gets
// which dialog is the table of shell/viewdialogs.h.
#pragma once

#include <cstdint>
#include <string>

#include "model/extern.h"
#include "model/frontend.h"  // kCmdDrawButton, kCmdAxisBox, kCmdCloseButton
#include "shell/cmdcheck.h"
#include "shell/viewdialog.h"

// Control ids the command dialogs share.
enum : int {
  kCmdScrollBar = 592,  // next / previous start point
  kCmdHelpButton = 612,
  kModeFirst = kModePoints,
};

// The controls of one view type's command dialog. An id of 0 means the type has
// no such control.
struct CommandLayout {
  uint16_t wType;
  const DialogTemplate* dialog;
  int axes;              // formula fields: 1 bifurcation, 2 2D, 3 3D
  int formulaId[3];      // the formula of each axis (wCoor1, wCoor2, wCoor3)
  int startId[3];        // the start value of each axis' coordinate
  int regionId[4];       // dConMin, dConMax, dVarMin, dVarMax
  int startLabelId[2];   // "Start #%d"
  int constantsId;       // combo box of "c=value" entries
  int pointsId;
  int ufId;
  int justifyId;         // the button that opens the justify dialog
  int lastModeId;        // mode radio buttons kModeFirst..lastModeId
  bool scrollBar;        // kCmdScrollBar steps through the start points
  bool axisBox;          // kCmdAxisBox, copied to and from the justify dialog
  unsigned helpContext;
  uint16_t minFormulas;  // Draw needs this many formulas ...
  const char* tooFewFormulas;  // ... or says this
  RECT16* memory;        // kept position
  int firstLeft;         // first position: desktop left + firstLeft,
  int firstAboveBottom;  // desktop bottom - firstAboveBottom
  const char* captionFormat;  // with the attractor's name and its active view slot
};

class CommandDialog : public ViewDialog {
  Q_OBJECT

 public:
  CommandDialog(const CommandLayout& layout, QWidget* owner);
  ~CommandDialog() override;

  const CommandLayout& layout() const { return layout_; }

  // Fills the fields from the attractor and the view (UpdateD3Dlg and its kin).
  void update();
  // Writes the fields back (D3ToAttr and its kin). Fields that do not read keep
  // what they stand for; a formula field whose letter names none of the
  // attractor's formulas changes nothing.
  void toAttr();
  // Checks the fields (Check3Dlg and its kin): error_dlg_text gets "Error(s) in:\n"
  // and the lines of CheckCommandFields. True when every field is valid.
  bool check();
  CommandFields fields() const;

  void initDialog(intptr_t param) override;
  void command(int id, int code) override;
  void scroll(int id, int action) override;
  void activated(bool active) override;
  void sysClose() override;

 protected:
  // What a view type adds to update() and to command().
  virtual void updateExtras(const attraktor&, const ViewState&) {}
  virtual bool commandExtra(int /*id*/, int /*code*/) { return false; }

  // Sets the text of field id, showing its beginning.
  void showText(int id, const std::string& text);
  // Replaces the first entry of list id that begins with prefix by entry, in place
  // (the edit text stays as typed). False when no entry begins with prefix.
  bool replaceEntry(int id, const std::string& prefix, const std::string& entry);

 private:
  void draw();
  void closeDialog();
  void editConstant();
  void storeStarts(attraktor& a, const ViewState& v);
  void showStarts(const attraktor& a, const ViewState& v);
  static uint16_t& coor(ViewState& v, int axis);

  const CommandLayout& layout_;
  bool closed_ = false;
};
