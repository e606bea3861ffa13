// The view window ("Child"): one view of an attractor inside the frame's document
// area. It keeps its picture in a backing image that all drawing goes to and that
// the paint event only shows; a 1 ms timer drives the run, one DrawTick per tick.
#pragma once

#include <QBasicTimer>
#include <QImage>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "shell/viewcontrol.h"
#include "view/viewstate.h"

class DC;
class QMenu;
class QMdiSubWindow;

class ViewWindow : public QWidget, public ViewControl {
  Q_OBJECT

 public:
  // A view of ActAttraktor in slot wWin with the defaults of its type
  // (InitViewState) for a client area of clientSize. handle() is 0 when no window
  // handle was left; such a view holds no slot and is deleted again.
  ViewWindow(uint16_t wType, uint16_t wWin, bool bifurcationStart, QSize clientSize);
  ~ViewWindow() override;

  HWND handle() const { return handle_; }
  ViewState& state() override { return state_; }
  const QImage& image() const { return image_; }
  // The document window around the view, null before it is placed in one.
  QMdiSubWindow* subWindow() const;

  // WM_DRAWSTART: starts a run unless a view of the attractor draws.
  void drawStart() override;
  // WM_DRAWSTOP: ends the run (the view that draws only).
  void drawStop() override;
  bool timerRunning() const { return timer_.isActive(); }
  // Draws on the picture from outside a run (the justify dialogs' scale and axes)
  // and shows what changed.
  void paint(const std::function<void(DC&)>& draw) override;

  // WM_COMMAND from the right-button menu: IDM_CONTROL, IDM_JUSTIFY, IDM_DRAW,
  // IDM_LYAPUNOV.
  void command(int id, int code = 0);
  // WM_MDIACTIVATE: the view became the active document window.
  void activated();
  // WM_RBUTTONDOWN: the right-button menu at globalPos, if the view has the focus.
  void rightButtonDown(QPoint globalPos);
  // The right-button menu as it stands now (its actions carry the command ids as data).
  std::unique_ptr<QMenu> buildPopup();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void tick();
  void closeDown();
  // A mouse position as the zoom sees it: inside the client area.
  void clampedPoint(const QPointF& p, uint16_t& x, uint16_t& y) const;
  // IDM_LYAPUNOV: the spectrum of the attractor's active start point, computed on
  // a worker of its own and shown when it is done; refused while the attractor draws.
  void startLyapunov();
  void stopLyapunov();

  HWND handle_ = 0;
  ViewState state_{};
  QImage image_;
  QBasicTimer timer_;
  bool closed_ = false;
  std::thread lyapunov_;  // while it runs, the menu item is grayed
  std::atomic<bool> lyapunovStop_{false};
  bool lyapunovRunning_ = false;
};

// The view window behind a handle, or null.
ViewWindow* ViewFromHandle(HWND h);
