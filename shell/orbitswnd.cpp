/*
 * Computes a bifurcation view's periodic orbits on a worker thread, lists their special points and
 * paints the orbits over the view. start puts the inputs into a job and launches the worker, whose
 * partial results reach takeGrown and whose final one reaches finished by queued calls, so that
 * widgets are touched on the GUI thread alone. serial_ tells a current result from an abandoned
 * one. A timer runs follow, which starts over when current finds the inputs changed; until then
 * paintOver and paintOnto leave the stale orbits out.
 */
#include "shell/orbitswnd.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

#include "engine/pool.h"
#include "model/changes.h"
#include "model/extern.h"
#include "platform/handles.h"
#include "platform/orbitpaint.h"
#include "platform/unthreadedpaint.h"
#include "shell/viewwnd.h"

namespace {

// Follows the model this often, for what changed elsewhere.
constexpr int kFollowMs = 250;

QString KindText(SpecialKind k) {
  switch (k) {
    case SpecialKind::kFold: return QStringLiteral("fold");
    case SpecialKind::kPeriodDoubling: return QStringLiteral("period doubling");
    case SpecialKind::kNeimarkSacker: return QStringLiteral("Neimark-Sacker");
  }
  return {};
}

QString ComplexText(std::complex<double> z) {
  const QString re = QString::number(z.real(), 'g', 6);
  // An imaginary part that is only rounding noise is left out. The limit grows with the size of z:
  // 1e-9 up to magnitude 1, 1e-6 at magnitude 1000, so -1 + 1e-12i prints as "-1".
  if (std::fabs(z.imag()) < 1e-9 * std::max(1.0, std::abs(z))) return re;
  return re + (z.imag() < 0 ? QStringLiteral(" - ") : QStringLiteral(" + ")) +
         QString::number(std::fabs(z.imag()), 'g', 6) + QLatin1Char('i');
}

}  // namespace

OrbitsWindow* OrbitsWindow::Of(const ViewWindow* view) {
  if (!view || !view->handle()) return nullptr;
  QWidget* frame = WindowFromHandle(hwndFrame);
  if (!frame) return nullptr;
  // A closed window stays a child of the frame until its deferred delete runs; closed_ keeps it
  // from being found again, so that Open makes a new one.
  for (OrbitsWindow* w : frame->findChildren<OrbitsWindow*>(Qt::FindDirectChildrenOnly))
    if (w->view_ == view->handle() && !w->closed_) return w;
  return nullptr;
}

OrbitsWindow* OrbitsWindow::Open(ViewWindow* view) {
  if (!view || !view->handle() || !WindowFromHandle(hwndFrame)) return nullptr;
  if (const_cast<ViewWindow*>(view)->state().wType != kViewBifurcation) return nullptr;
  OrbitsWindow* w = Of(view);
  if (!w) {
    w = new OrbitsWindow(view);
    // It closes with its view, whose slot may serve another view next.
    connect(view, &ViewWindow::closing, w, &QWidget::close);
    w->placeBeside(view);
    w->show();
    w->start();
  }
  w->raise();
  w->activateWindow();
  return w;
}

OrbitsWindow::OrbitsWindow(ViewWindow* view)
    : QWidget(WindowFromHandle(hwndFrame), Qt::Tool), view_(view->handle()) {
  setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(this);
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  column->addWidget(status_);
  table_ = new QTableWidget(0, 4, this);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setToolTip(QStringLiteral("Click a point to centre the view's constant range on it"));
  column->addWidget(table_, 1);
  connect(table_, &QTableWidget::cellClicked, this, [this](int r, int) { choose(r); });
  table_->installEventFilter(this);  // Enter chooses the current row
  connect(&follow_, &QTimer::timeout, this, &OrbitsWindow::follow);
  follow_.start(kFollowMs);
  resize(460, 320);
}

// The worker uses this object's mutex, stop flag and grown_, so it must have ended before the
// members are destroyed.
OrbitsWindow::~OrbitsWindow() { stopThread(); }

void OrbitsWindow::placeBeside(const ViewWindow* view) {
  // Right of the view's document window, where it hides none of the diagram,
  // kept on the screen.
  const QWidget* beside = view->subWindow() ? static_cast<const QWidget*>(view->subWindow()) : view;
  const QScreen* screen = beside->screen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  const QPoint corner = beside->mapToGlobal(QPoint(beside->width() + 8, 0));
  // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
  // On a screen from 0 to 1919 a window 460 wide goes no further right than 1459; one wider than
  // the screen starts at its left edge.
  move(std::clamp(corner.x(), room.left(), std::max(room.left(), room.right() - width())),
       std::clamp(corner.y(), room.top(), std::max(room.top(), room.bottom() - height())));
}

QString OrbitsWindow::status() const { return status_->text(); }

void OrbitsWindow::say(const QString& text) { status_->setText(text); }

// Raises the flag the job watches, then waits in join, so the GUI thread is held up until the
// worker returns. The flag is lowered only after the join; lowered earlier, the worker could miss
// it, and left up, it would stop the next job.
void OrbitsWindow::stopThread() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  stop_ = false;
}

void OrbitsWindow::start() {
  stopThread();
  // The join does not remove calls the old worker has already queued. They carry the old number,
  // and finished and takeGrown drop them.
  ++serial_;
  computing_ = false;
  result_ = OverlayResult{};
  specials_.clear();
  pictureValid_ = false;
  showList();
  ViewWindow* view = ViewFromHandle(view_);
  if (!view) return;
  const ViewState& v = view->state();
  // Recorded before the job is tried: if none can be made, current still holds and follow does not
  // try again at every tick, only once the inputs change.
  key_ = OverlayKey(v.wAttr, v);
  generation_ = ModelGeneration();
  setWindowTitle(TitleAfterView(*view, QStringLiteral("Periodic Orbits of")));
  view->update();  // the old overlay goes at once
  OverlayJob job;
  std::string why;
  if (!MakeOverlayJob(v.wAttr, v, kOverlayPeriodMax, job, why)) {
    say(QString::fromStdString("No periodic orbits: " + why));
    return;
  }
  const uint64_t serial = serial_;
  try {
    // The job and serial are captured by value, since start returns while the thread still runs.
    // What the thread shares with the GUI is the atomic stop_, and grown_ with grownPosted_ under
    // the mutex.
    worker_ = StartWorkerThread(0, [this, job, serial] {
      const OverlayGrown grown = [this, serial](const OrbitOverlay& o, const ContinuationResult& r) {
        auto g = std::make_unique<Grown>(Grown{serial, o, r.specials, r.branches.size()});
        std::lock_guard<std::mutex> lock(grownMutex_);
        // An overlay not yet collected is replaced, so a slow GUI skips stages instead of queueing
        // them: after three growths between two looks, only the third is shown.
        grown_ = std::move(g);
        if (grownPosted_) return;  // the look on its way takes this one
        grownPosted_ = true;
        QMetaObject::invokeMethod(this, [this] { takeGrown(); }, Qt::QueuedConnection);
      };
      auto r = std::make_shared<OverlayResult>(RunOverlayJob(job, &stop_, &grown));
      if (r->continuation.stopped) return;
      // Back on the GUI thread; dropped with the window if it goes first.
      QMetaObject::invokeMethod(this, [this, serial, r] { finished(serial, r); },
                                Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    say(QStringLiteral("No thread to be had for the orbits (the system's limit on threads)"));
    return;
  }
  // Set after the thread has started, yet in time: its queued calls run on this thread, and not
  // before control is back in the event loop.
  computing_ = true;
  const char letter = char(v.wCon);
  say(QStringLiteral("Following the periodic orbits through %1 from %2 to %3...")
          .arg(QChar(letter))
          .arg(job.settings.cmin, 0, 'g', 10)
          .arg(job.settings.cmax, 0, 'g', 10));
}

void OrbitsWindow::finished(uint64_t serial, const std::shared_ptr<OverlayResult>& r) {
  if (serial != serial_ || closed_) return;  // a computation since abandoned
  computing_ = false;
  result_ = *r;
  specials_ = result_.continuation.specials;
  // Rows follow this order, and choose uses the row number as an index into specials_, so the sort
  // must come before showList. Points with equal constants keep the order they were found in.
  std::stable_sort(specials_.begin(), specials_.end(),
                   [](const SpecialPoint& a, const SpecialPoint& b) { return a.at.c < b.at.c; });
  pictureValid_ = false;
  if (!result_.ok) {
    say(QString::fromStdString("No periodic orbits: " + result_.why));
  } else {
    say(QStringLiteral("%1 branches of periods up to %2, %3 special points")
            .arg(result_.continuation.branches.size())
            .arg(kOverlayPeriodMax)
            .arg(specials_.size()));
  }
  showList();
  if (ViewWindow* view = ViewFromHandle(view_)) view->update();
}

void OrbitsWindow::takeGrown() {
  std::unique_ptr<Grown> g;
  {
    // The overlay is taken and the flag cleared under one lock. Were the flag cleared separately,
    // a growth arriving in between could see it still set, post no call and stay uncollected.
    std::lock_guard<std::mutex> lock(grownMutex_);
    g = std::move(grown_);
    grownPosted_ = false;
  }
  // g is empty when there is nothing to collect; a growth from another computation, or one
  // arriving when none is under way, must not replace what is shown.
  if (!g || g->serial != serial_ || !computing_ || closed_) return;
  result_.overlay = std::move(g->overlay);
  specials_ = std::move(g->specials);
  std::stable_sort(specials_.begin(), specials_.end(),
                   [](const SpecialPoint& a, const SpecialPoint& b) { return a.at.c < b.at.c; });
  pictureValid_ = false;
  say(QStringLiteral("Following the periodic orbits: %1 branches so far, %2 special points")
          .arg(g->branches)
          .arg(specials_.size()));
  showList();
  if (ViewWindow* view = ViewFromHandle(view_)) view->update();
}

void OrbitsWindow::showList() {
  ViewWindow* view = ViewFromHandle(view_);
  const char letter = view ? char(view->state().wCon) : 'c';
  table_->setHorizontalHeaderLabels({QStringLiteral("Kind"), QString(QChar(letter)),
                                     QStringLiteral("Period"), QStringLiteral("Multiplier")});
  table_->setRowCount(int(specials_.size()));
  for (int r = 0; r < int(specials_.size()); ++r) {
    const SpecialPoint& p = specials_[size_t(r)];
    const QString cells[] = {KindText(p.kind), QString::number(p.at.c, 'g', 12),
                             QString::number(p.period), ComplexText(CriticalMultiplier(p))};
    // The table owns its items and deletes the one a new item replaces, so refilling the same rows
    // does not leak.
    for (int c = 0; c < 4; ++c) table_->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  table_->resizeColumnsToContents();
}

bool OrbitsWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == table_ && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // With no row selected as current this passes -1, which choose ignores. Returning true keeps
      // the key from the table itself.
      choose(table_->currentRow());
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void OrbitsWindow::choose(int r) {
  ViewWindow* view = ViewFromHandle(view_);
  if (!view || r < 0 || r >= int(specials_.size())) return;
  view->centreConstant(specials_[size_t(r)].at.c, kPointZoom);
  // Follows at once instead of waiting for the timer. This may run start, which empties specials_,
  // so the chosen point must not be used after it.
  follow();
}

// The change count is the cheap test. When it has moved, the key decides whether the change
// matters to the orbits; if not, the new count is kept, so that the key is not built again until
// the next change.
bool OrbitsWindow::current() {
  ViewWindow* view = ViewFromHandle(view_);
  if (!view) return false;
  if (ModelGeneration() == generation_) return true;
  const ViewState& v = view->state();
  if (OverlayKey(v.wAttr, v) != key_) return false;
  generation_ = ModelGeneration();
  return true;
}

void OrbitsWindow::follow() {
  if (closed_) return;
  ViewWindow* view = ViewFromHandle(view_);
  if (!view) {
    close();
    return;
  }
  setWindowTitle(TitleAfterView(*view, QStringLiteral("Periodic Orbits of")));
  if (!current()) {
    start();
    return;
  }
  // A vertical range or size the picture was not placed for: placed anew.
  const ViewState& v = view->state();
  // The indices are checked before they reach the arrays. Only the placing differs here, so a
  // repaint is enough and the orbits are not computed again.
  if (pictureValid_ && v.wAttr < kMaxAttractors && v.wWin < kMaxViews &&
      !(FrameOf(Attractor[v.wAttr].repr[v.wWin], picture_.width(), picture_.height()) ==
        pictureFrame_))
    view->update();
}

void OrbitsWindow::paintOver(QPainter& painter, const QRectF& target, const QRect& device,
                             const QSize& deviceSize, qreal scale) {
  if (closed_ || (result_.overlay.segments.empty() && result_.overlay.marks.empty())) return;
  ViewWindow* view = ViewFromHandle(view_);
  if (!view) return;
  // Changed since: no longer this view's orbits. The next look of follow() starts
  // them again, so that a drag over the view does not start a thread a paint.
  if (!current()) return;
  const ViewState& v = view->state();
  if (v.wAttr >= kMaxAttractors || v.wWin >= kMaxViews) return;
  const OverlayFrame frame =
      FrameOf(Attractor[v.wAttr].repr[v.wWin], deviceSize.width(), deviceSize.height());
  // The placed picture is kept between paints and drawn anew only for new orbits, another frame or
  // another size. An exposed part of the view thus costs one image copy, not a pass over all
  // segments.
  if (!pictureValid_ || !(frame == pictureFrame_) || picture_.size() != deviceSize) {
    picture_ = QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
    // Cleared by hand: Qt's fill may hand a large picture to its worker threads.
    std::memset(picture_.bits(), 0, size_t(picture_.sizeInBytes()));
    QPainter p(&picture_);
    PaintOrbitOverlay(p, result_.overlay, frame);
    // Painting on the image must end before it is drawn from below.
    p.end();
    pictureFrame_ = frame;
    pictureValid_ = true;
  }
  DrawImageUnthreaded(painter, target, picture_, device, scale);
}

void OrbitsWindow::paintOnto(QImage& picture) {
  ViewWindow* view = ViewFromHandle(view_);
  if (closed_ || !view || !current()) return;
  const ViewState& v = view->state();
  if (v.wAttr >= kMaxAttractors || v.wWin >= kMaxViews) return;
  // Painted straight onto the picture and placed by its own size, past the cached one, so a saved
  // picture larger than the view gets its orbits drawn at full resolution.
  QPainter p(&picture);
  PaintOrbitOverlay(p, result_.overlay,
                    FrameOf(Attractor[v.wAttr].repr[v.wWin], picture.width(), picture.height()));
}

void OrbitsWindow::closeEvent(QCloseEvent* e) {
  // Set first: deletion comes later, and until then Of, follow, finished and the paint methods go
  // by this flag. The view's update below therefore paints without the overlay.
  closed_ = true;
  follow_.stop();
  stopThread();
  computing_ = false;
  if (ViewWindow* view = ViewFromHandle(view_)) view->update();
  e->accept();
}
