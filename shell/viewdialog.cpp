#include "shell/viewdialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include "model/lifecycle.h"
#include "platform/handles.h"
#include "shell/viewcontrol.h"
#include "view/viewstate.h"

namespace {

// The screen area a first-time dialog is placed in: the desktop less its panels.
QRect Desktop(const QWidget* w) {
  const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 640, 480);
}

}  // namespace

Dialog* OpenDialog(HWND h) { return h ? DialogFromHandle(h) : nullptr; }

char AxisLetter(const attraktor& a, uint16_t wCoor) {
  return wCoor < kMaxFormulas ? a.formel[wCoor][0] : '\0';
}

// --- ViewDialog -------------------------------------------------------------------

ViewDialog::ViewDialog(const DialogTemplate& t, QWidget* owner, RECT16& memory, int firstLeft,
                       int firstAboveBottom)
    : Dialog(t, owner), memory_(memory), firstLeft_(firstLeft), firstAboveBottom_(firstAboveBottom) {}

attraktor* ViewDialog::attractor() const {
  return AttractorInUse(wAttr_) ? &Attractor[wAttr_] : nullptr;
}

ViewState* ViewDialog::view() const { return attractor() ? SlotView(wAttr_, wWin_) : nullptr; }

bool ViewDialog::drawEnabled() const {
  const attraktor* a = attractor();
  if (!a || wWin_ >= kMaxViews) return false;
  return a->bStatus == kIdle || a->bStatus == int16_t(a->hWindowHandle[wWin_]);
}

void ViewDialog::showEvent(QShowEvent* e) {
  Dialog::showEvent(e);
  if (!placed_) place();
}

// A kept position is that of the frame as the client area gives it: the client's
// origin less 5 pixels across and 24 down, the borders of the window frame these
// positions were made for. Keeping it by the client, which every window manager
// places where it is asked, makes a reopened dialog stand exactly where the last
// one stood, whatever frame the window manager draws.
constexpr QPoint kFrameBorder(5, 24);

void ViewDialog::place() {
  QPoint frame;
  if (memory_.width == 0) {
    const QRect d = Desktop(this);
    frame = QPoint(d.left() + firstLeft_, d.top() + d.height() - firstAboveBottom_);
  } else {
    frame = QPoint(memory_.left, memory_.top);
  }
  // The frame as far as it is known yet (nothing, before the window manager has
  // framed the window).
  const QPoint known = clientOrigin() - frameRect().topLeft();
  moveFrameTo(frame + kFrameBorder - known);
  placed_ = true;
}

void ViewDialog::moved() {
  // Moves before the dialog has its place are not the user's.
  if (!placed_) return;
  const QPoint p = clientOrigin() - kFrameBorder;
  const QSize size = frameRect().size();
  memory_ = RECT16{int16_t(p.x()), int16_t(p.y()), int16_t(size.width()), int16_t(size.height())};
}

// --- The view window -----------------------------------------------------------------

void SendDrawStart(HWND view) {
  if (ViewControl* w = ViewControlFromHandle(view)) w->drawStart();
}

void SendDrawStop(HWND view) {
  if (ViewControl* w = ViewControlFromHandle(view)) w->drawStop();
}

void PaintView(HWND view, const std::function<void(DC&, const ViewState&)>& paint) {
  if (ViewControl* w = ViewControlFromHandle(view))
    w->paint([&](DC& dc) { paint(dc, w->state()); });
}

