// The view window ("Child"): one view of an attractor inside the frame's document
// area. It keeps its picture in a backing image that all drawing goes to and that
// the paint event only shows; a 1 ms timer drives the run: each timer event
// runs as many DrawTicks as fit in a few ms shared by the views that draw
// (polygons: one a tick).
//
// The view's pixels are the screen's device pixels: on a scaled screen
// (QT_SCALE_FACTOR, a high-density display) the backing image, widthpix and
// heightpix, the mapping and the zoom drag all count device pixels, so a point or
// a line is one device pixel wide and every pixel rule of the drawing holds in
// them; the paint event shows the image one to one.
#pragma once

#include <QBasicTimer>
#include <QImage>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "shell/statusbar.h"
#include "shell/viewcontrol.h"
#include "view/regionhistory.h"
#include "view/viewstate.h"

class DC;
class QMenu;
class QMdiSubWindow;

class ViewWindow : public QWidget, public ViewControl, public ProgressSource {
  Q_OBJECT

 public:
  // A view of ActAttraktor in slot wWin with the defaults of its type
  // (InitViewState) for a client area of clientSize. handle() is 0 when no window
  // handle was left; such a view holds no slot and is deleted again.
  ViewWindow(uint16_t wType, uint16_t wWin, bool bifurcationStart, QSize clientSize);
  ~ViewWindow() override;

  HWND handle() const { return handle_; }
  ViewState& state() override { return state_; }
  // The picture, in device pixels (the widget's size times devicePixelRatioF()).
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

  // WM_COMMAND from the right-button menu: IDM_CONTROL, IDM_JUSTIFY, IDM_DRAW, and
  // IDM_SAVEPICTURE, IDM_DENSITY, IDM_ZOOMBACK, IDM_LYAPUNOV, IDM_CONSTANTS,
  // IDM_SECTION, IDM_ORBITS (a bifurcation view's: opens or closes its orbits).
  void command(int id, int code = 0);

  // A zoom or justify step has just moved the view's region (or 3D context) away
  // from before: Zoom Back can return to it.
  void regionStepped(const ViewRegion& before) override;
  bool canZoomBack() const { return !history_.empty(); }
  // Zoom Back: the region before the last step, then a new run with it.
  void zoomBack();

  // A constant, start point or the framing has just changed: the run starts
  // again at once, and a quick pass on the engines' threads, bounded to a few
  // milliseconds, puts a first picture up before the ticks go on with the whole
  // run; the view's density window follows at once. A run of another view of the
  // attractor stops first when takeOver, else it goes on (and this view waits).
  void restartLive(bool takeOver = true);

  // The mouse's and the keys' steps, each shown in the command dialog, kept for
  // Zoom Back and drawn at once. Positions are fractions of the window (0 the left
  // edge or top row, 1 the other side), moves in device pixels.
  // zoomAt: a bifurcation or 2D view scales its region by factor about the point
  // there (below 1 zooms in); a 3D view zooms its context by 1 / factor.
  void zoomAt(double fx, double fy, double factor);
  // The picture follows a drag of (dx, dy): the region moves, or the 3D context
  // shifts by as many of its units. record: a step of its own for Zoom Back (a
  // drag records once, when it ends).
  void panBy(double dx, double dy, bool record = true);
  // 3D: a drag of (dx, dy) turns the view as the justify dialog's turn buttons do,
  // one button step (pi / dRotationAngle) per kTurnPixels: right as "Turn right"
  // (about y), down as "Turn down" (about x).
  void turnBy(double dx, double dy, bool record = true);
  static constexpr double kTurnPixels = 4;
  // A bifurcation view's constant range centred on c, factor of its width: a step
  // of its own for Zoom Back, shown in the command dialog and drawn at once.
  void centreConstant(double c, double factor);
  // Home: the framing the view had when it opened.
  void goHome();
  // Runs accepted by drawStart since the view opened.
  int runs() const { return runs_; }

  DrawingProgress progress() const override;
  // WM_MDIACTIVATE: the view became the active document window.
  void activated();
  // WM_RBUTTONDOWN: the right-button menu at globalPos, if the view has the focus.
  void rightButtonDown(QPoint globalPos);
  // The right-button menu as it stands now (its actions carry the command ids as data).
  std::unique_ptr<QMenu> buildPopup();

 signals:
  // The view is closing: what belongs to it (its density window) closes with it.
  void closing();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void tick();
  // The first part of a fresh run on the engines' threads, for at most a few ms.
  void quickPass();
  // A step of the mouse or the keys has moved the framing from before.
  void stepped(const ViewRegion& before, bool record);
  // The end of a pan or turn drag: the framing before it goes to Zoom Back.
  void endDrag();
  // The run's timer; the count of drawing views, whose ticks share the budget.
  void startDrawTimer();
  void stopDrawTimer();
  void closeDown();
  // A mouse position as the zoom sees it: in device pixels, inside the client area.
  void clampedPoint(const QPointF& p, uint16_t& x, uint16_t& y) const;
  // IDM_LYAPUNOV: the spectrum of the attractor's active start point, computed on
  // a worker of its own and shown when it is done; refused while the attractor draws.
  void startLyapunov();
  void stopLyapunov();
  // The client area in device pixels at the current scale.
  QSize deviceSize(QSize logical) const;
  // Follows a new size or scale: widthpix and heightpix take the new device size,
  // and a view that draws, or whose run got to its end, draws again at that size
  // (its old picture would be a stale corner of the new one). One that never drew
  // or was stopped keeps its picture at the top left, the new room white.
  void fitImage();
  // Repaints the part of the window that shows a changed part of the image.
  void updateDevice(const QRect& changed);

  HWND handle_ = 0;
  ViewState state_{};
  RegionHistory history_;
  QImage image_;
  double scale_ = 1;  // device pixels per logical pixel the image was made for
  QBasicTimer timer_;
  qint64 tickNs_ = 0;  // how long a tick takes, smoothed
  bool closed_ = false;
  int runs_ = 0;
  bool ranToEnd_ = false;  // the last run ended by itself, not by a STOP
  // A pan or turn drag in progress (the zoom rectangle keeps its own state).
  enum class Drag { kNone, kPan, kTurn } drag_ = Drag::kNone;
  Qt::MouseButton dragButton_ = Qt::NoButton;
  QPointF dragLast_;
  ViewRegion dragBefore_{};
  ViewRegion home_{};  // the framing when the view opened, taken once it is placed
  std::thread lyapunov_;  // while it runs, the menu item is grayed
  std::atomic<bool> lyapunovStop_{false};
  bool lyapunovRunning_ = false;
};

// The view window behind a handle, or null.
ViewWindow* ViewFromHandle(HWND h);
// The title of a window that shows something of view: "NAME: WHAT VIEW", the view's
// own title being "NAME: VIEW" ("Attractor: 0: Density of 2D Attractor 0").
QString TitleAfterView(const ViewWindow& view, const QString& what);
