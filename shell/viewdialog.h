// What the command and the justify dialogs share: the view slot they serve, the
// position kept between openings, and the view window they start, stop and draw on.
#pragma once

#include <cstdint>
#include <functional>

#include "model/extern.h"
#include "platform/dialog.h"

class DC;
struct ViewState;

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

// The open dialog of a handle such as hCentralDlg or hJustifyDlg; null for 0.
Dialog* OpenDialog(HWND h);

// The view window of a dialog's slot: its start and stop messages, and its picture,
// which paint draws on (then the view shows it).
void SendDrawStart(HWND view);
void SendDrawStop(HWND view);
void PaintView(HWND view, const std::function<void(DC&, const ViewState&)>& paint);

// The first character of formula wCoor of a, the letter of its axis; 0 for none.
char AxisLetter(const attraktor& a, uint16_t wCoor);

