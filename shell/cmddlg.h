// The command and justify dialogs of the three view types, written once.
//
// A command dialog edits the settings of the active view and its attractor
// (formulas on the axes, constants, start point, points, mode, display region) and
// starts and stops the view; a justify dialog steps the view's display region or
// 3D context and redraws its scale or axes. Both are modeless, at most one of each
// is open (hCentralDlg, hJustifyDlg), and both belong to the active view.
//
// What differs between the view types is data: a CommandLayout names the controls
// a type's command dialog has; the few behaviours of their own (the bifurcation
// dialog's formula editing and letters, the justify steps) are small overrides.
// The templates and layouts live beside their types: bifudlg.cpp, d2.cpp, d3.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "model/extern.h"
#include "model/frontend.h"  // kCmdDrawButton, kCmdAxisBox, kCmdCloseButton, kJustifyDrawButton
#include "platform/dialog.h"
#include "shell/cmdcheck.h"

class DC;
struct ViewState;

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

// What the command and the justify dialogs share: the view they serve and the
// kept position.
class ViewDialog : public Dialog {
 public:
  uint16_t attractorIndex() const { return wAttr_; }
  uint16_t viewSlot() const { return wWin_; }
  // The view's Draw may be pressed: nothing of the attractor draws, or this view.
  bool drawEnabled() const;

 protected:
  ViewDialog(const DialogTemplate& t, QWidget* owner, RECT16& memory, int firstLeft,
             int firstAboveBottom);

  // The attractor and view served; null when either has gone.
  attraktor* attractor() const;
  ViewState* view() const;

  void moved() override;
  // Opens where the last dialog of this kind was left, else at the first position.
  // Placed once the window exists, so that its frame is known.
  void showEvent(QShowEvent* e) override;

  uint16_t wAttr_ = 0;
  uint16_t wWin_ = 0;

 private:
  void place();

  RECT16& memory_;
  int firstLeft_, firstAboveBottom_;
  bool placed_ = false;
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

class JustifyDialog : public ViewDialog {
  Q_OBJECT

 public:
  JustifyDialog(uint16_t wType, const DialogTemplate& t, QWidget* owner, RECT16& memory,
                int firstAboveBottom);
  ~JustifyDialog() override;

  void initDialog(intptr_t param) override;
  void command(int id, int code) override;
  void sysClose() override;

 protected:
  // The step of button id; the justify Draw (17) is handled before.
  virtual void step(int id) = 0;
  // What the dialog draws into the view after the command id.
  virtual void redraw(int id) = 0;
  // The state of the Axis box when the dialog opens.
  virtual bool axisAtStart() const = 0;

  // The picture buttons say what they do: a tooltip, and the name screen readers
  // give them, for each step (id, name).
  struct StepName {
    int id;
    const char* name;
  };
  void nameSteps(std::initializer_list<StepName> steps);

  const uint16_t wType_;
};

// The justify dialog of bifurcation and 2D views ("Justify"): shifts and zooms the
// display region; with the Axis box (bScale2D) checked every command clears the
// view and draws the region's scale.
class RegionJustifyDialog : public JustifyDialog {
 public:
  RegionJustifyDialog(uint16_t wType, QWidget* owner);
  void initDialog(intptr_t param) override;

 protected:
  void step(int id) override;
  void redraw(int id) override;
  bool axisAtStart() const override;
};

// The view window of a dialog's slot: its start and stop messages, and its picture,
// which paint draws on (then the view shows it).
void SendDrawStart(HWND view);
void SendDrawStop(HWND view);
void PaintView(HWND view, const std::function<void(DC&, const ViewState&)>& paint);

// The first character of formula wCoor of a, the letter of its axis; 0 for none.
char AxisLetter(const attraktor& a, uint16_t wCoor);

// The dialogs of each view type (bifudlg.cpp, d2.cpp, d3.cpp).
CommandDialog* NewBifuCommandDialog(QWidget* owner);
CommandDialog* NewD2CommandDialog(QWidget* owner);
CommandDialog* NewD3CommandDialog(QWidget* owner);
JustifyDialog* NewBifuJustifyDialog(QWidget* owner);
JustifyDialog* NewD2JustifyDialog(QWidget* owner);
JustifyDialog* NewD3JustifyDialog(QWidget* owner);

// The templates, for the name-to-template lookup.
extern const DialogTemplate kBifuCmdTemplate;   // "BIFU_CMD"
extern const DialogTemplate kD2CmdTemplate;     // "D2_CMD"
extern const DialogTemplate kD3CmdTemplate;     // "D3_CMD"
extern const DialogTemplate kJustifyTemplate;   // "JUSTIFY", bifurcation and 2D
extern const DialogTemplate kRotateTemplate;    // "DLG_ROTATE"

