#include "shell/viewwnd.h"

#include <QCloseEvent>
#include <QPointer>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "model/changes.h"
#include "model/extern.h"
#include "model/frontend.h"
#include "model/lifecycle.h"
#include "platform/handles.h"
#include "platform/messagebox.h"
#include "platform/unthreadedpaint.h"
#include "shell/dialogs.h"
#include "shell/constantswnd.h"
#include "shell/densitywnd.h"
#include "shell/sectionwnd.h"
#include "shell/orbitswnd.h"
#include "shell/dirtydc.h"
#include "shell/picturefile.h"
#include "shell/viewpicture.h"
#include "shell/resources.h"
#include "view/3d.h"
#include "view/drawing.h"
#include "view/regionsteps.h"
#include "view/iterate.h"
#include "engine/lyapunov.h"
#include "engine/orbits.h"
#include "engine/pool.h"
#include "engine/sweep.h"

namespace {

uint16_t Pixels(int n) { return uint16_t(std::clamp(n, 0, 0xffff)); }

// What the Lyapunov exponents' box says: the spectrum, largest first, and the
// dimension, numbers as the dialogs write them ("%lf").
std::string LyapunovText(const LyapunovResult& r) {
  char line[160];
  if (!r.ok) {
    std::snprintf(line, sizeof line,
                  "The orbit of the active start point leaves the finite numbers at step %llu!",
                  static_cast<unsigned long long>(r.failedStep));
    return line;
  }
  std::string text = std::string("Lyapunov exponents of the active start point (per ") +
                     (r.perTime ? "unit of time" : "step") + "):\n";
  for (double e : r.exponents) {
    std::snprintf(line, sizeof line, "\n%lf", e);
    text += line;
  }
  if (std::isnan(r.kaplanYorke)) {
    text += "\n\nNo Kaplan-Yorke dimension: the largest exponent is negative.";
  } else {
    std::snprintf(line, sizeof line, "\n\nKaplan-Yorke dimension: %lf", r.kaplanYorke);
    text += line;
  }
  return text;
}

// The time the drawing views may take between two passes of the event loop: a
// view runs as many ticks in one timer event as fit in its share, so that a run
// goes at the processor's pace while input, paints and the 25 ms repeat of a
// held button still get the event loop every few ms. Views that draw share it.
constexpr qint64 kDrawBudgetNs = 4'000'000;
int gDrawingViews = 0;

// A restart's quick pass: what the engines' threads draw before the ticks take
// over, short enough that a slider dragged over the view stays smooth.
constexpr qint64 kQuickPassNs = 8'000'000;
// Columns of a sweep handed to the pool at once in that pass.
constexpr uint16_t kQuickColumns = 64;
// A turn of the 3D justify dialog's buttons is this over dRotationAngle radians.
constexpr double kHalfTurn = 3.1415926;
// Arrow keys move the picture by this part of the window.
constexpr double kArrowStep = 0.1;

// Polygons are watched as they grow, a step per tick, at the timer's pace.
bool PacedByTimer(const ViewState& v) {
  return v.wType != kViewBifurcation && v.wMode == kModePolygons;
}

}  // namespace

ViewWindow::ViewWindow(uint16_t wType, uint16_t wWin, bool bifurcationStart, QSize clientSize) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // the image covers every pixel
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);  // a move without the button abandons a zoom drag
  setCursor(Qt::ArrowCursor);
  scale_ = devicePixelRatioF();
  const QSize device = deviceSize(clientSize);
  image_ = QImage(device, QImage::Format_RGB32);
  image_.fill(Qt::white);
  resize(clientSize);
  handle_ = IssueHandle(this);
  if (handle_ == 0) return;
  InitViewState(state_, wType, wWin, handle_, Pixels(device.width()), Pixels(device.height()),
                bifurcationStart);
  home_ = TakeRegion(state_.wAttr, state_.wWin);
  // A view made for a file gets its framing from it right after: Home is that.
  QTimer::singleShot(0, this, [this] { home_ = TakeRegion(state_.wAttr, state_.wWin); });
}

QSize ViewWindow::deviceSize(QSize logical) const {
  // Up to the next whole pixel: the image covers every device pixel of the window.
  const auto device = [&](int n) { return std::max(1, int(std::ceil(n * scale_ - 1e-9))); };
  return QSize(device(logical.width()), device(logical.height()));
}

void ViewWindow::updateDevice(const QRect& changed) {
  if (changed.isEmpty()) return;
  if (scale_ == 1) return update(changed);
  const QRectF r(changed.x() / scale_, changed.y() / scale_, changed.width() / scale_,
                 changed.height() / scale_);
  update(r.toAlignedRect().adjusted(-1, -1, 1, 1));
}

ViewWindow::~ViewWindow() { closeDown(); }

QMdiSubWindow* ViewWindow::subWindow() const {
  return qobject_cast<QMdiSubWindow*>(parentWidget());
}

ViewWindow* ViewFromHandle(HWND h) { return WindowAs<ViewWindow>(h); }

QString TitleAfterView(const ViewWindow& view, const QString& what) {
  const uint16_t wAttr = const_cast<ViewWindow&>(view).state().wAttr;
  const QMdiSubWindow* sub = view.subWindow();
  if (wAttr >= kMaxAttractors || !sub) return what;
  const attraktor& a = Attractor[wAttr];
  const QString name = QString::fromLatin1(a.name, int(strnlen(a.name, kNameField)));
  QString viewName = sub->windowTitle();
  if (viewName.startsWith(name + QLatin1String(": "))) viewName = viewName.mid(name.size() + 2);
  return name + QLatin1String(": ") + what + QLatin1Char(' ') + viewName;
}

void ViewWindow::drawStart() {
  DirtyDC dc(image_);
  if (!StartRun(state_, dc)) return;
  ++runs_;
  ranToEnd_ = false;
  startDrawTimer();
  updateDevice(dc.dirty());
  RefreshDrawButtons();
}

void ViewWindow::restartLive(bool takeOver) {
  if (!handle_ || state_.wAttr >= kMaxAttractors) return;
  const int16_t status = Attractor[state_.wAttr].bStatus;
  if (status != kIdle && (takeOver || status == int16_t(handle_))) {
    if (ViewControl* drawing = ViewControlFromHandle(HWND(status))) drawing->drawStop();
  }
  drawStart();
  if (timer_.isActive()) quickPass();
  if (DensityWindow* d = DensityWindow::Of(this)) d->followNow();
  if (SectionWindow* s = SectionWindow::Of(this)) s->restart();
}

void ViewWindow::stepped(const ViewRegion& before, bool record) {
  NoteModelChange();  // a 3D context's step moves nothing the region steps say
  if (record) regionStepped(before);
  UpdateXDlg(state_.wAttr, state_.wWin);
  restartLive(false);
}

void ViewWindow::zoomAt(double fx, double fy, double factor) {
  if (!handle_ || !(factor > 0) || !std::isfinite(factor)) return;
  const ViewRegion before = TakeRegion(state_.wAttr, state_.wWin);
  if (state_.wType == kView3D) {
    LPTHREE t = Attractor[state_.wAttr].repr[state_.wWin].lpThree;
    if (!t) return;
    ZOOM(t, 1 / factor);
  } else if (!ZoomAbout(state_.wAttr, state_.wWin, fx, fy, factor)) {
    MessageBeep();  // the region is as small (or large) as it gets
    return;
  }
  stepped(before, true);
}

void ViewWindow::panBy(double dx, double dy, bool record) {
  if (!handle_ || (dx == 0 && dy == 0)) return;
  const ViewRegion before = TakeRegion(state_.wAttr, state_.wWin);
  if (state_.wType == kView3D) {
    LPTHREE t = Attractor[state_.wAttr].repr[state_.wWin].lpThree;
    if (!t) return;
    TRANSLATION(t, dx, dy, 0);
  } else {
    PanRegion(state_.wAttr, state_.wWin, dx / std::max<int>(1, state_.widthpix),
              dy / std::max<int>(1, state_.heightpix));
  }
  stepped(before, record);
}

void ViewWindow::turnBy(double dx, double dy, bool record) {
  if (!handle_ || state_.wType != kView3D || (dx == 0 && dy == 0)) return;
  LPTHREE t = Attractor[state_.wAttr].repr[state_.wWin].lpThree;
  if (!t) return;
  const ViewRegion before = TakeRegion(state_.wAttr, state_.wWin);
  const double perPixel = kHalfTurn / dRotationAngle / kTurnPixels;
  if (dy != 0) ROTATION(t, 'x', dy * perPixel);
  if (dx != 0) ROTATION(t, 'y', -dx * perPixel);
  stepped(before, record);
}

void ViewWindow::centreConstant(double c, double factor) {
  if (!handle_ || state_.wType != kViewBifurcation) return;
  const ViewRegion before = TakeRegion(state_.wAttr, state_.wWin);
  if (!CentreConstantRange(state_.wAttr, state_.wWin, c, factor)) {
    MessageBeep();  // the range is as small as it gets
    return;
  }
  stepped(before, true);
}

void ViewWindow::goHome() {
  if (!handle_) return;
  const ViewRegion before = TakeRegion(state_.wAttr, state_.wWin);
  RestoreRegion(state_.wAttr, state_.wWin, home_);
  stepped(before, true);
}

void ViewWindow::endDrag() {
  if (drag_ == Drag::kNone) return;
  drag_ = Drag::kNone;
  regionStepped(dragBefore_);
}

void ViewWindow::quickPass() {
  QElapsedTimer clock;
  clock.start();
  const auto late = [&] { return clock.nsecsElapsed() > kQuickPassNs; };
  DirtyDC dc(image_);
  {
    const EngineHold hold(state_.wAttr);
    if (state_.wType == kViewBifurcation) {
      // The last column is left to a tick, which leaves the attractor as a sweep does.
      while (state_.wProgress + 1 < state_.widthpix && !late()) {
        const uint16_t end = uint16_t(std::min<int>(state_.wProgress + kQuickColumns, state_.widthpix - 1));
        if (!DrawSweepBand(state_, dc, end)) break;
      }
    } else if (state_.wMode == kModePoints) {
      DrawWholeOrbits(state_, dc, 0, late);
    }
  }
  updateDevice(dc.dirty());
}

void ViewWindow::drawStop() {
  stopDrawTimer();
  StopRun(state_);
  RefreshDrawButtons();
}

void ViewWindow::startDrawTimer() {
  if (!timer_.isActive()) ++gDrawingViews;
  timer_.start(1, Qt::PreciseTimer, this);
  tickNs_ = 0;
}

void ViewWindow::stopDrawTimer() {
  if (timer_.isActive()) --gDrawingViews;
  timer_.stop();
}

void ViewWindow::paint(const std::function<void(DC&)>& draw) {
  DirtyDC dc(image_);
  draw(dc);
  updateDevice(dc.dirty());
}

void ViewWindow::timerEvent(QTimerEvent* e) {
  if (e->timerId() != timer_.timerId()) return QWidget::timerEvent(e);
  tick();
}

void ViewWindow::tick() {
  if (state_.wRun == uint16_t(kIdle)) {  // stopped behind the timer's back
    stopDrawTimer();
    return;
  }
  // Ticks while the next one, as long as the last took, still fits in this
  // view's share of the budget; always one. Each tick draws on a fresh DC, as
  // one tick per event would, so the picture and the run are the same.
  const qint64 share = kDrawBudgetNs / std::max(1, gDrawingViews);
  const bool paced = PacedByTimer(state_);
  QElapsedTimer clock;
  clock.start();
  QRect changed;
  bool ended = false;
  {
    // Nothing but these ticks touches the attractor until the loop ends.
    const EngineHold hold(state_.wAttr);
    for (qint64 last = 0, before = 0;;) {
      DirtyDC dc(image_);
      ended = DrawTick(state_, dc);
      changed |= dc.dirty();
      const qint64 now = clock.nsecsElapsed();
      last = now - before;
      before = now;
      // Smoothed, so that one slow tick (a page fault, a preemption) does not
      // cut the next event short.
      tickNs_ = tickNs_ ? (3 * tickNs_ + last) / 4 : last;
      if (ended || paced || now + tickNs_ > share) break;
    }
  }
  updateDevice(changed);
  if (ended) {
    drawStop();
    ranToEnd_ = true;
  }
}

void ViewWindow::command(int id, int) {
  if (!handle_) return;
  const uint16_t wAttr = state_.wAttr;
  if (wAttr >= kMaxAttractors) return;
  attraktor& a = Attractor[wAttr];
  switch (id) {
    case IDM_CONTROL:
      if (hCentralDlg)
        UI().dialogCommand(hCentralDlg, kCmdCloseButton);
      else
        OpenCentralDlg(wAttr);
      break;
    case IDM_JUSTIFY:
      if (hJustifyDlg)
        UI().closeWindow(hJustifyDlg);
      else if (a.wActWindow >= 0)
        OpenJustifyDlg(wAttr, uint16_t(a.wActWindow), hwndFrame);
      break;
    case IDM_DRAW:
      if (a.bStatus != kIdle) {
        drawStop();
        break;
      }
      if (hCentralDlg) CommandDialogToAttr(hCentralDlg, state_.wType, wAttr, state_.wWin);
      drawStart();
      break;
    case IDM_SAVEPICTURE: {
      // What the view shows: the orbits drawn over it too, at any size.
      const QPointer<OrbitsWindow> orbits = OrbitsWindow::Of(this);
      const auto over = [&](QImage& picture) {
        if (orbits) orbits->paintOnto(picture);
      };
      SavePicture(this, {image_.size(), true, state_.wType != kView3D, false},
                  [&](const PictureChoice& c) { return ViewPicture(this, state_, image_, c, over); });
      break;
    }
    case IDM_SECTION:
      SectionWindow::Open(this);
      break;
    case IDM_DENSITY:
      DensityWindow::Open(this);
      break;
    case IDM_ZOOMBACK:
      zoomBack();
      break;
    case IDM_LYAPUNOV:
      startLyapunov();
      break;
    case IDM_CONSTANTS:
      ConstantsWindow::Open(this);
      break;
    case IDM_ORBITS:
      if (OrbitsWindow* o = OrbitsWindow::Of(this))
        o->close();
      else
        OrbitsWindow::Open(this);
      break;
    default:
      break;
  }
}

void ViewWindow::regionStepped(const ViewRegion& before) {
  NoteModelChange();
  history_.record(before, TakeRegion(state_.wAttr, state_.wWin));
}

void ViewWindow::zoomBack() {
  if (history_.empty()) return;
  RestoreRegion(state_.wAttr, state_.wWin, history_.pop());
  UpdateXDlg(state_.wAttr, state_.wWin);
  // As after a zoom: a run of this attractor in progress goes on with the region.
  drawStart();
  DrawRegionScale(state_.wAttr, state_.wWin);
}

DrawingProgress ViewWindow::progress() const {
  DrawingProgress p;
  if (state_.wRun == uint16_t(kIdle) || state_.wAttr >= kMaxAttractors) return p;
  p.drawing = true;
  if (state_.wType == kViewBifurcation) {
    p.done = state_.wProgress;
    p.total = state_.widthpix;
    p.unit = "columns";
    p.steps = uint64_t(state_.wProgress) * (uint64_t(state_.dwUF) + state_.dwNumPoints) +
              state_.qwColumnStep;
  } else {
    p.done = state_.dwActPoint;
    p.total = state_.dwNumPoints;
    p.unit = "points";
    p.steps = uint64_t(state_.dwActPoint) * unsigned(OrbitCount(Attractor[state_.wAttr]));
  }
  return p;
}

void ViewWindow::activated() {
  if (!handle_ || state_.wAttr >= kMaxAttractors) return;
  const uint16_t wAttr = state_.wAttr;
  ActivateAttractor(wAttr);
  attraktor& a = Attractor[wAttr];
  a.wActWindow = int16_t(state_.wWin);
  setFocus(Qt::OtherFocusReason);
  if (hCentralDlg) OpenCentralDlg(wAttr);
  if (hJustifyDlg) OpenJustifyDlg(wAttr, uint16_t(a.wActWindow), hwndFrame);
}

std::unique_ptr<QMenu> ViewWindow::buildPopup() {
  auto menu = std::make_unique<QMenu>(this);
  auto add = [&](int id, const char* text) {
    QAction* action = menu->addAction(QString::fromLatin1(text));
    action->setData(id);
    return action;
  };
  add(IDM_CONTROL, hCentralDlg ? "Close Control" : "Open Control");
  add(IDM_JUSTIFY, hJustifyDlg ? "Close Justify" : "Open Justify");
  const int16_t status = state_.wAttr < kMaxAttractors ? Attractor[state_.wAttr].bStatus : kIdle;
  QAction* draw = add(IDM_DRAW, status == int16_t(handle_) ? "STOP" : "Draw");
  // Another view of this attractor draws: it has to stop first.
  draw->setEnabled(status == kIdle || status == int16_t(handle_));
  menu->addSeparator();
  add(IDM_SAVEPICTURE, "Save Picture...");
  add(IDM_DENSITY, "Density...");
  add(IDM_ZOOMBACK, "Zoom Back")->setEnabled(canZoomBack());
  add(IDM_LYAPUNOV, "Lyapunov exponents...")->setEnabled(!lyapunovRunning_);
  add(IDM_CONSTANTS, "Constants...");
  add(IDM_SECTION, "Poincar\xe9 Section...");
  if (state_.wType == kViewBifurcation) {
    QAction* orbits = add(IDM_ORBITS, "Periodic Orbits...");
    orbits->setCheckable(true);
    orbits->setChecked(OrbitsWindow::Of(this) != nullptr);
  }
  return menu;
}

void ViewWindow::rightButtonDown(QPoint globalPos) {
  // The click has given the view the focus; its window may still be on the way to
  // becoming active (the window system tells after the press).
  if (!hasFocus() && window()->focusWidget() != this) return;
  std::unique_ptr<QMenu> menu = buildPopup();
  QAction* chosen = menu->exec(globalPos);
  if (chosen) command(chosen->data().toInt());
}

void ViewWindow::paintEvent(QPaintEvent* e) {
  // Moved to a screen of another scale: the view counts that screen's pixels now.
  if (devicePixelRatioF() != scale_) fitImage();
  // Unthreaded: under a limit on threads Qt's own painting would wait for ever.
  QPainter painter(this);
  const QRect r = e->rect();
  // Logical rectangle r covers these device pixels of the image, shown one to one.
  const QRect device = QRectF(r.x() * scale_, r.y() * scale_, r.width() * scale_,
                              r.height() * scale_).toAlignedRect();
  const QRectF target(device.topLeft() / scale_, QSizeF(device.size()) / scale_);
  DrawImageUnthreaded(painter, target, image_, device, scale_);
  if (OrbitsWindow* orbits = OrbitsWindow::Of(this))
    orbits->paintOver(painter, target, device, image_.size(), scale_);
  // Beyond the image (only until the next resize event): the white background.
  const QRectF shown(0, 0, image_.width() / scale_, image_.height() / scale_);
  const QRegion outside = QRegion(r) - QRegion(shown.toRect());
  for (const QRect& o : outside) FillRectUnthreaded(painter, o, Qt::white, scale_);
}

void ViewWindow::resizeEvent(QResizeEvent*) { fitImage(); }

void ViewWindow::fitImage() {
  scale_ = devicePixelRatioF();
  const QSize device = deviceSize(size());
  const bool resized = device != image_.size();
  if (resized) {
    // The picture stays where it was; new room is white.
    QImage resized(device, QImage::Format_RGB32);
    resized.fill(Qt::white);
    QPainter painter(&resized);
    DrawImageUnthreaded(painter, QRectF(QPointF(0, 0), QSizeF(image_.size())), image_, image_.rect());
    painter.end();
    image_ = std::move(resized);
  }
  state_.widthpix = Pixels(device.width());
  state_.heightpix = Pixels(device.height());
  // A sweep starts again at column 0 with the new width.
  state_.wProgress = 0;
  if (resized && handle_ && (timer_.isActive() || ranToEnd_)) restartLive(false);
}

void ViewWindow::clampedPoint(const QPointF& p, uint16_t& x, uint16_t& y) const {
  x = Pixels(std::clamp(int(p.x() * scale_), 0, image_.width() - 1));
  y = Pixels(std::clamp(int(p.y() * scale_), 0, image_.height() - 1));
}

void ViewWindow::mousePressEvent(QMouseEvent* e) {
  if (!handle_) return;
  if (e->button() == Qt::RightButton) {
    rightButtonDown(e->globalPosition().toPoint());
    return;
  }
  // Middle or Shift+left pans; left turns a 3D view. Plain left in the others is
  // the zoom rectangle.
  const bool pan = e->button() == Qt::MiddleButton ||
                   (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier));
  const bool turn = e->button() == Qt::LeftButton && state_.wType == kView3D;
  if ((pan || turn) && drag_ == Drag::kNone && state_.wDrag != 2) {
    drag_ = pan ? Drag::kPan : Drag::kTurn;
    dragButton_ = e->button();
    dragLast_ = e->position();
    dragBefore_ = TakeRegion(state_.wAttr, state_.wWin);
    return;
  }
  if (e->button() != Qt::LeftButton || drag_ != Drag::kNone) return;
  uint16_t x, y;
  clampedPoint(e->position(), x, y);
  DirtyDC dc(image_);
  ZoomButtonDown(state_, dc, x, y);
}

void ViewWindow::mouseMoveEvent(QMouseEvent* e) {
  if (!handle_) return;
  if (drag_ != Drag::kNone) {
    if (!(e->buttons() & dragButton_)) return endDrag();  // released outside the window
    const QPointF d = (e->position() - dragLast_) * scale_;
    dragLast_ = e->position();
    if (drag_ == Drag::kPan)
      panBy(d.x(), d.y(), false);
    else
      turnBy(d.x(), d.y(), false);
    return;
  }
  if (state_.wDrag != 2) return;
  uint16_t x, y;
  clampedPoint(e->position(), x, y);
  DirtyDC dc(image_);
  ZoomMouseMove(state_, dc, x, y, e->buttons() & Qt::LeftButton);
  updateDevice(dc.dirty());
}

void ViewWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (!handle_) return;
  if (drag_ != Drag::kNone) {
    if (e->button() == dragButton_) endDrag();
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  DirtyDC dc(image_);
  const ViewRegion before = TakeRegion(state_.wAttr, state_.wWin);
  const bool zoomed = ZoomButtonUp(state_, dc);
  updateDevice(dc.dirty());
  if (!zoomed) return;
  regionStepped(before);
  // While a view of the attractor draws, the run goes on with the new region.
  drawStart();
  DrawRegionScale(state_.wAttr, state_.wWin);
}

void ViewWindow::wheelEvent(QWheelEvent* e) {
  const double notches = e->angleDelta().y() / 120.0;
  if (!handle_ || notches == 0) return;
  const double step = state_.wType == kView3D ? dZooming3D : dZooming2D;
  const QPointF p = e->position() * scale_;
  zoomAt(p.x() / std::max<int>(1, state_.widthpix), p.y() / std::max<int>(1, state_.heightpix),
         std::pow(step, -notches));
  e->accept();
}

void ViewWindow::keyPressEvent(QKeyEvent* e) {
  const double w = state_.widthpix * kArrowStep, h = state_.heightpix * kArrowStep;
  switch (e->key()) {
    // An arrow looks that way: the picture moves the other.
    case Qt::Key_Left: panBy(w, 0); break;
    case Qt::Key_Right: panBy(-w, 0); break;
    case Qt::Key_Up: panBy(0, h); break;
    case Qt::Key_Down: panBy(0, -h); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      zoomAt(0.5, 0.5, 1 / (state_.wType == kView3D ? dZooming3D : dZooming2D));
      break;
    case Qt::Key_Minus:
      zoomAt(0.5, 0.5, state_.wType == kView3D ? dZooming3D : dZooming2D);
      break;
    case Qt::Key_Home: goHome(); break;
    default: return QWidget::keyPressEvent(e);
  }
}

void ViewWindow::closeEvent(QCloseEvent* e) {
  closeDown();
  e->accept();
}

void ViewWindow::startLyapunov() {
  const uint16_t wAttr = state_.wAttr;
  attraktor& a = Attractor[wAttr];
  if (a.bStatus != kIdle) {
    MessageBox(this, "Stop drawing first!", "ERROR", MB_OK);
    return;
  }
  if (lyapunovRunning_) return;
  stopLyapunov();  // the thread of the last one, done by now
  // The worker gets copies: the user may edit the attractor meanwhile.
  LockAttractor(wAttr);
  auto step = std::make_shared<OwnedStep>(AttractorSource(a));
  UnlockAttractor(wAttr);
  const uint16_t orbit = a.wActStart < kMaxStarts ? a.wActStart : 0;
  std::vector<double> start(a.dStart + orbit * kCoords, a.dStart + orbit * kCoords + kCoords);
  LyapunovSettings settings;
  settings.dt = dIteration;
  const auto report = [this](const LyapunovResult& r) {
    lyapunovRunning_ = false;
    MessageBox(this, LyapunovText(r).c_str(), "Information", MB_OK | MB_ICONINFORMATION);
  };
  lyapunovRunning_ = true;
  lyapunovStop_ = false;
  try {
    lyapunov_ = StartWorkerThread(0, [this, step, start, settings, report] {
      const LyapunovResult r =
          LyapunovSpectrum(step->Source(), start.data(), settings, &lyapunovStop_);
      if (r.stopped) return;
      // Back on the GUI thread; dropped with the window if it closes first.
      QMetaObject::invokeMethod(this, [r, report] { report(r); }, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    // The system gives no thread: the default run is a few milliseconds, so it
    // runs here rather than not at all.
    report(LyapunovSpectrum(step->Source(), start.data(), settings));
  }
}

void ViewWindow::stopLyapunov() {
  lyapunovStop_ = true;
  if (lyapunov_.joinable()) lyapunov_.join();
}

void ViewWindow::closeDown() {
  stopLyapunov();
  if (closed_ || !handle_) return;
  closed_ = true;
  emit closing();
  if (state_.wRun != uint16_t(kIdle)) drawStop();
  stopDrawTimer();
  Close_Window(state_.wAttr, state_.wWin);
  ReleaseHandle(handle_);
}
