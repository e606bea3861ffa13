// The justify dialogs: a view's display region or 3D context stepped by picture
// buttons, the scale or axes redrawn after each step. Modeless, at most one open
// (hJustifyDlg), serving the active view; each type's steps are a small subclass
// (RegionJustifyDialog in d2.cpp for bifurcation and 2D views, d3.cpp for 3D).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "model/extern.h"
#include "model/frontend.h"  // kJustifyDrawButton, kCmdAxisBox
#include "shell/viewdialog.h"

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
