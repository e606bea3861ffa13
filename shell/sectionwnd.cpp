/*
 * Finds where a flow crosses a chosen plane and plots the crossings while they are still being
 * computed. A worker thread integrates in blocks and appends each block's crossings to found_
 * under mutex_. A timer on the GUI thread moves them into picture_, which paintEvent scales into
 * the window. A changed plane goes through restart, which joins the old thread before it resets
 * what the two threads share. The thread holds a pointer to the window, so it must be joined
 * before the window goes.
 */
#include "shell/sectionwnd.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

#include "model/extern.h"
#include "model/lifecycle.h"
#include "shell/viewwnd.h"
#include "view/iterate.h"
#include "view/mapping.h"
#include "engine/lyapunov.h"
#include "engine/pool.h"

namespace {
// Points taken onto the picture a tick at most: the frame's share of the work.
constexpr size_t kPointsPerTick = 20000;
// Crossings kept at most: the picture holds no more news after that.
constexpr size_t kMaxCrossings = 4000000;
// The order is fixed: fromToolBar and setPlane translate the list index 0, 1, 2 to both, up, down.
const char* const kDirections[] = {"both", "up", "down"};
}  // namespace

// A closed window is passed over because Qt deletes it later from the event loop and it may still
// be in the list until then.
SectionWindow* SectionWindow::Of(const ViewWindow* view) {
  QMdiSubWindow* viewSub = view ? view->subWindow() : nullptr;
  QMdiArea* area = viewSub ? viewSub->mdiArea() : nullptr;
  if (!area) return nullptr;
  for (QMdiSubWindow* sub : area->subWindowList()) {
    auto* existing = qobject_cast<SectionWindow*>(sub->widget());
    if (existing && existing->viewHandle() == view->handle() && !existing->closed_) return existing;
  }
  return nullptr;
}

SectionWindow* SectionWindow::Open(ViewWindow* view) {
  QMdiSubWindow* viewSub = view ? view->subWindow() : nullptr;
  QMdiArea* area = viewSub ? viewSub->mdiArea() : nullptr;
  if (!area) return nullptr;
  if (SectionWindow* existing = Of(view)) {
    area->setActiveSubWindow(existing->subWindow());
    return existing;
  }
  auto* window = new SectionWindow(view);
  QMdiSubWindow* sub = area->addSubWindow(window);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowIcon(viewSub->windowIcon());
  sub->setWindowTitle(viewSub->windowTitle() + QStringLiteral(" - Poincar\u00e9 Section"));
  // The extra height is the tool bar's, so the room left for the picture is about the size of the
  // view.
  sub->resize(viewSub->size() + QSize(0, window->bar_->sizeHint().height()));
  // Offset by 24 pixels from the view, but kept inside the area: with an area 800 wide, a window
  // 600 wide and the view at x = 300, x is min(324, 200) = 200.
  sub->move(std::min(viewSub->x() + 24, std::max(0, area->viewport()->width() - sub->width())),
            std::min(viewSub->y() + 24, std::max(0, area->viewport()->height() - sub->height())));
  sub->show();
  area->setActiveSubWindow(sub);
  // With window as the context object, Qt drops the connection when the section window is
  // destroyed first.
  connect(view, &ViewWindow::closing, window, [window] {
    if (QMdiSubWindow* s = window->subWindow())
      s->close();
    else
      window->close();
  });
  window->restart();
  return window;
}

SectionWindow::SectionWindow(ViewWindow* view) : view_(view->handle()) {
  mapping_ = view->state();
  bar_ = new QWidget(this);
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(4, 2, 4, 2);
  row->addWidget(new QLabel(QStringLiteral("Plane"), bar_));
  coord_ = new QComboBox(bar_);
  const attraktor& a = Attractor[mapping_.wAttr];
  // The first character of each formula names its coordinate, so "x'=..." is listed as x.
  for (int i = 0; i < CoordCount(a); ++i)
    coord_->addItem(QString(QLatin1Char(a.formel[i][0] ? a.formel[i][0] : '?')));
  row->addWidget(coord_);
  row->addWidget(new QLabel(QStringLiteral("="), bar_));
  value_ = new QLineEdit(QStringLiteral("0"), bar_);
  value_->setMaximumWidth(90);
  row->addWidget(value_);
  direction_ = new QComboBox(bar_);
  for (const char* d : kDirections) direction_->addItem(QString::fromLatin1(d));
  row->addWidget(direction_);
  count_ = new QLabel(bar_);
  row->addWidget(count_, 1, Qt::AlignRight);
  // The first plane: a coordinate off the view's axes, at its start value.
  int first = CoordCount(a) - 1;
  for (int i = CoordCount(a) - 1; i >= 0; --i)
    if (i != Coord(mapping_.wCoor1) && i != Coord(mapping_.wCoor2)) first = i;
  // The loop runs downwards and overwrites, so the lowest free coordinate wins: with four
  // coordinates and axes 0 and 1 it ends at 2. If the axes use them all, the last coordinate
  // stays.
  coord_->setCurrentIndex(std::max(0, first));
  value_->setText(QString::number(a.dStart[std::max(0, first)], 'g', 10));
  // The activated signal comes from the user's choices only, so the setCurrentIndex calls in
  // setPlane do not lead back here.
  connect(coord_, &QComboBox::activated, this, [this] { fromToolBar(); });
  connect(direction_, &QComboBox::activated, this, [this] { fromToolBar(); });
  connect(value_, &QLineEdit::editingFinished, this, [this] { fromToolBar(); });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(bar_);
  column->addStretch(1);
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

SectionWindow::~SectionWindow() { stopThread(); }

QMdiSubWindow* SectionWindow::subWindow() const {
  return qobject_cast<QMdiSubWindow*>(parentWidget());
}

void SectionWindow::fromToolBar() {
  bool ok = false;
  const double v = value_->text().toDouble(&ok);
  if (!ok || !std::isfinite(v)) {
    value_->setText(QString::number(record_.value, 'g', 10));
    return;
  }
  const int d = direction_->currentIndex();
  setPlane(coord_->currentIndex(), v,
           d == 1 ? Crossing::kUp : d == 2 ? Crossing::kDown : Crossing::kBoth);
}

void SectionWindow::setPlane(int coord, double value, Crossing direction) {
  coord_->setCurrentIndex(coord);
  value_->setText(QString::number(value, 'g', 10));
  direction_->setCurrentIndex(direction == Crossing::kBoth ? 0 : direction == Crossing::kUp ? 1 : 2);
  // record_ keeps the full value, while the field shows it to 10 digits.
  record_ = FlowRecord{FlowRecord::Kind::kSection, coord, value, direction};
  restart();
}

// The flag must fall again after the join, or the next thread would end before its first step. The
// caller waits here until the worker has noticed the flag.
void SectionWindow::stopThread() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  stop_ = false;
}

// The thread is joined first, since everything below replaces data it may be using. When a problem
// is found, the timer stays stopped and no thread runs.
void SectionWindow::restart() {
  stopThread();
  timer_.stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    found_.clear();
  }
  drawn_ = 0;
  problem_.clear();
  attraktor& a = Attractor[mapping_.wAttr];
  // Until a plane has been set, the record is built from what the tool bar shows.
  if (record_.kind != FlowRecord::Kind::kSection)
    record_ = FlowRecord{FlowRecord::Kind::kSection, coord_->currentIndex(),
                         value_->text().toDouble(), Crossing::kBoth};
  region_ = a.repr[mapping_.wWin];
  hasContext_ = mapping_.wType == kView3D && region_.lpThree;
  // Copied by value, so tick does not depend on the view's own context staying as it is or staying
  // alive.
  if (hasContext_) context_ = *region_.lpThree;
  picture_ = QImage(std::max<int>(1, mapping_.widthpix), std::max<int>(1, mapping_.heightpix),
                    QImage::Format_RGB32);
  picture_.fill(Qt::white);
  // A flow has the apostrophe as second character, as in "x'=...", where a map has "x=...".
  if (a.formel[0][1] != '\'') {
    problem_ = "Poincar\xe9 sections are for flows (formulas x'=...)";
  } else if (mapping_.wType == kViewBifurcation || (mapping_.wType == kView3D && !hasContext_)) {
    problem_ = "Poincar\xe9 sections draw in a 2D or 3D view";
  }
  if (!problem_.empty()) {
    count_->setText(QString::fromLatin1(problem_.c_str()));
    update();
    return;
  }
  // Everything the thread reads, copied now (the view's own drawing may hold the
  // lock already: the copy is taken either way).
  const bool locked = a.lpVarConstList != nullptr;
  if (!locked) LockAttractor(mapping_.wAttr);
  // The shared pointer keeps the formulas alive for as long as a copy of the lambda below exists.
  auto step = std::make_shared<OwnedStep>(AttractorSource(a));
  if (!locked) UnlockAttractor(mapping_.wAttr);
  if (!step->Source().count) {
    problem_ = "the attractor has no formulas";
    count_->setText(QString::fromLatin1(problem_.c_str()));
    return;
  }
  double start[kCoords];
  // dStart holds kCoords numbers per orbit, so orbit 2 begins at index 2 * kCoords. The clamp
  // keeps the copy inside the table.
  const int orbit = std::min<int>(a.wActStart, kMaxStarts - 1);
  std::memcpy(start, a.dStart + orbit * kCoords, sizeof start);
  const double dt = dIteration;
  const FlowRecord record = record_;
  // Runs on the worker thread. Through this it may touch only stop_, mutex_ and found_; the rest
  // it needs is captured by value.
  const auto follow = [this, step, start, dt, record]() mutable {
    Stepper st;
    st.Load(step->Source());
    double p[kCoords];
    std::memcpy(p, start, sizeof p);
    size_t kept = 0;
    while (!stop_.load() && kept < kMaxCrossings) {
      std::vector<double> chunk;
      // Crossings gather in chunk without the lock, which is then taken once per block of up to
      // 2000 steps.
      const uint64_t steps = FollowEvents(st, p, dt, 2000, record, [&](const double* at) {
        chunk.insert(chunk.end(), at, at + kCoords);
        return !stop_.load();
      });
      kept += chunk.size() / kCoords;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        found_.insert(found_.end(), chunk.begin(), chunk.end());
      }
      bool finite = true;
      for (int i = 0; i < kCoords; ++i) finite = finite && std::isfinite(p[i]);
      if (steps < 2000 || !finite) break;  // stopped, or gone to infinity
    }
  };
  try {
    worker_ = StartWorkerThread(0, follow);
  } catch (const std::system_error&) {
    problem_ = "no thread to be had for the crossings (the system's limit on threads)";
    count_->setText(QString::fromLatin1(problem_.c_str()));
    update();
    return;
  }
  // Twenty ticks a second at 20000 points each put at most 400,000 crossings a second on the
  // picture; the surplus waits in found_.
  timer_.start(50);
  update();
}

void SectionWindow::tick() {
  std::vector<double> take;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both sizes are multiples of kCoords, so no crossing is split. With 50,000 waiting, three
    // ticks take 20,000, 20,000 and 10,000.
    const size_t n = std::min(found_.size(), kPointsPerTick * kCoords);
    take.assign(found_.begin(), found_.begin() + std::ptrdiff_t(n));
    found_.erase(found_.begin(), found_.begin() + std::ptrdiff_t(n));
  }
  if (take.empty()) return;
  const int c1 = Coord(mapping_.wCoor1), c2 = Coord(mapping_.wCoor2), c3 = Coord(mapping_.wCoor3);
  const QRgb colour = qRgb(255, 0, 0);
  for (size_t k = 0; k < take.size(); k += kCoords) {
    const double* at = take.data() + k;
    int x, y;
    const bool in = mapping_.wType == kView2D
                        ? Map2D(region_, mapping_.widthpix, mapping_.heightpix, at[c1], at[c2], x, y)
                        : Map3D(&context_, mapping_.widthpix, mapping_.heightpix, at[c1], at[c2],
                                at[c3], x, y);
    if (in && x >= 0 && y >= 0 && x < picture_.width() && y < picture_.height())
      picture_.setPixel(x, y, colour);
    // Crossings that fall outside the picture are counted too, so the number can exceed the red
    // pixels.
    ++drawn_;
  }
  count_->setText(QString::number(qulonglong(drawn_)) + QStringLiteral(" crossings"));
  update();
}

void SectionWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int top = bar_->height();
  const QRect room(0, top, width(), height() - top);
  painter.fillRect(room, Qt::white);
  if (picture_.isNull()) return;
  // The proportions are kept: a 400 x 300 picture in a room of 800 x 450 is shown at 600 x 450,
  // and the rest stays white.
  const QSize shown = picture_.size().scaled(room.size(), Qt::KeepAspectRatio);
  painter.drawImage(QRect(QPoint(0, top), shown), picture_);
}

void SectionWindow::closeEvent(QCloseEvent* e) {
  // Set first, so that Of no longer offers this window while it awaits deletion.
  closed_ = true;
  timer_.stop();
  stopThread();
  e->accept();
}
