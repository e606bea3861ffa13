#include "shell/densitywnd.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "model/changes.h"
#include "model/extern.h"
#include "platform/messagebox.h"
#include "platform/picturedecor.h"
#include "platform/unthreadedpaint.h"
#include "shell/jobthread.h"
#include "shell/picturefile.h"
#include "shell/viewwnd.h"
#include "engine/colormap.h"
#include "engine/densitychange.h"
#include "engine/pool.h"
#include "view/iterate.h"
#include "engine/splat.h"

namespace {

// Pictures per second while counting.
constexpr int kTickMs = 100;
// The workers' cells together stay below this in a window; a big picture with
// deep supersampling gets fewer workers.
constexpr uint64_t kWindowCellBytes = uint64_t(256) << 20;
// A new run's first picture: soon, so that a change shows at once, its counts
// still few.
constexpr int kFirstPictureMs = 10;
// A run without a worker thread counts on the frame's thread: a slice of this
// many milliseconds from a timer of this interval, the events served between.
constexpr int kHereSliceMs = 8;
constexpr int kHereIntervalMs = 4;
// Where a new density window stands from its view.
constexpr int kOffset = 30;

// Workers for each of `engines` runs of this many cells: one core is left to the
// frame, the rest and the cells' memory shared between the runs.
unsigned Workers(uint64_t cells, unsigned engines) {
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  const uint64_t byMemory =
      std::max<uint64_t>(1, kWindowCellBytes / (cells * sizeof(uint32_t) * engines));
  return unsigned(std::min<uint64_t>(std::max(1u, (cores - 1) / engines), byMemory));
}

}  // namespace

// The counting area: the picture at its top left, the map's background beyond it
// until the next picture has the new size.
class DensityWindow::Canvas : public QWidget {
 public:
  explicit Canvas(DensityWindow& owner) : QWidget(&owner), owner_(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(16, 16);
  }

  // Where the picture stands: at the top left one to one, or (counted at another
  // size than the window's, before a resize) whole, scaled with its aspect kept,
  // in the middle. Empty before the first picture.
  QRectF shownRect() const {
    const QImage& picture = owner_.picture_;
    if (picture.isNull()) return QRectF();
    QRectF shown(QPointF(0, 0), picture.deviceIndependentSize());
    if (picture.size() != owner_.pictureSize()) {
      const QSizeF fitted = shown.size().scaled(QSizeF(size()), Qt::KeepAspectRatio);
      shown = QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    }
    return shown;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Unthreaded: under a limit on threads Qt's own painting would wait for ever.
    QPainter painter(this);
    const QImage& picture = owner_.picture_;
    const QRectF shown = shownRect();
    const bool scaled = !picture.isNull() && shown.size() != picture.deviceIndependentSize();
    if (scaled)
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRegion beyond = QRegion(rect()) - QRegion(shown.toAlignedRect().adjusted(1, 1, -1, -1));
    // A colour-by picture is on black.
    const QColor background = owner_.made_.hue != ColorBy::kDensity
                                  ? QColor(Qt::black)
                                  : QColor::fromRgb(ColorMapPixel(*owner_.tone_.map, 0));
    const qreal ratio = picture.isNull() ? 1 : picture.devicePixelRatio();
    for (const QRect& r : beyond) FillRectUnthreaded(painter, r, background, ratio);
    if (scaled)
      painter.drawImage(shown, picture);  // until the next run: Qt's pool, kept to live threads
    else if (!picture.isNull())
      DrawImageUnthreaded(painter, shown, picture, picture.rect(), ratio);
  }
  void resizeEvent(QResizeEvent*) override { owner_.followSize(); }
  // The wheel zooms the view about the point under the cursor, as on the view.
  void wheelEvent(QWheelEvent* e) override {
    const double notches = e->angleDelta().y() / 120.0;
    ViewWindow* view = ViewFromHandle(owner_.view_);
    QRectF shown = shownRect();
    if (shown.isEmpty()) shown = QRectF(rect());
    if (!view || notches == 0) return;
    const bool solid = view->state().wType == kView3D;
    double across = (e->position().x() - shown.x()) / shown.width();
    if (owner_.made_.stereo == DensityStereo::kPair) across = std::fmod(2 * across, 1.0);
    view->zoomAt(across,
                 (e->position().y() - shown.y()) / shown.height(),
                 std::pow(solid ? dZooming3D : dZooming2D, -notches));
    e->accept();
  }

 private:
  DensityWindow& owner_;
};

DensityWindow* DensityWindow::Of(const ViewWindow* view) {
  QMdiSubWindow* viewSub = view ? view->subWindow() : nullptr;
  QMdiArea* area = viewSub ? viewSub->mdiArea() : nullptr;
  if (!area) return nullptr;
  for (QMdiSubWindow* sub : area->subWindowList()) {
    auto* existing = qobject_cast<DensityWindow*>(sub->widget());
    if (existing && existing->viewHandle() == view->handle() && !existing->closed_) return existing;
  }
  return nullptr;
}

DensityWindow* DensityWindow::Open(ViewWindow* view) {
  QMdiSubWindow* viewSub = view ? view->subWindow() : nullptr;
  QMdiArea* area = viewSub ? viewSub->mdiArea() : nullptr;
  if (!area) return nullptr;
  if (DensityWindow* existing = Of(view)) {
    QMdiSubWindow* sub = existing->subWindow();
    if (sub->isMinimized()) sub->showNormal();
    area->setActiveSubWindow(sub);
    return existing;
  }
  auto* window = new DensityWindow(view);
  QMdiSubWindow* sub = area->addSubWindow(window);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowIcon(viewSub->windowIcon());
  window->followTitle(*view);
  // The picture as big as the view's: the window is higher by the tool bar.
  sub->resize(viewSub->size() + QSize(0, window->bars_->sizeHint().height()));
  const QSize room = area->viewport()->size() - sub->size();
  sub->move(std::clamp(viewSub->x() + kOffset, 0, std::max(0, room.width())),
            std::clamp(viewSub->y() + kOffset, 0, std::max(0, room.height())));
  sub->show();
  area->setActiveSubWindow(sub);
  // Laid out now: the first run counts at the picture's size, which a new size
  // would keep.
  sub->layout()->activate();
  window->layout()->activate();
  // It closes with its view: the slot and its region may serve another view next.
  connect(view, &ViewWindow::closing, window, [window] {
    if (QMdiSubWindow* s = window->subWindow())
      s->close();
    else
      window->close();
  });
  window->tick();
  return window;
}

DensityWindow::DensityWindow(ViewWindow* view)
    : view_(view->handle()), counts_(std::make_shared<std::vector<uint64_t>>()),
      values_(std::make_shared<std::vector<int64_t>>()) {
  // A click on the picture takes the keys (Ctrl+F4 closes it, as it closes a view).
  setFocusPolicy(Qt::StrongFocus);
  tone_.map = &DefaultColorMap();
  tone_.gamma = 1.5;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  bars_ = buildToolBar();
  layout->addWidget(bars_);
  canvas_ = new Canvas(*this);
  layout->addWidget(canvas_, 1);
  helper_ = std::make_unique<JobThread>();
  connect(&timer_, &QTimer::timeout, this, &DensityWindow::tick);
  timer_.start(kTickMs);
  connect(&here_, &QTimer::timeout, this, &DensityWindow::countHere);
}

DensityWindow::~DensityWindow() {
  stop();
  helper_.reset();  // its last jobs done (a run stopped), the thread joined
}

QMdiSubWindow* DensityWindow::subWindow() const {
  return qobject_cast<QMdiSubWindow*>(parentWidget());
}

QWidget* DensityWindow::canvas() const { return canvas_; }

QSize DensityWindow::pictureSize() const {
  // Counted in device pixels, so that a scaled screen shows every cell.
  const qreal scale = canvas_->devicePixelRatioF();
  return QSize(int(std::lround(canvas_->width() * scale)), int(std::lround(canvas_->height() * scale)));
}

uint64_t DensityWindow::stepsDone() const {
  if (!engine_ || startingRun_) return 0;
  return engine_->StepsDone() + (rightEye_ ? rightEye_->StepsDone() : 0);
}

bool DensityWindow::paused() const { return pause_->isChecked(); }

void DensityWindow::savePicture() {
  if (picture_.isNull()) return;
  ViewWindow* view = ViewFromHandle(view_);
  // A colour bar goes with one picture in the map's colours, not with two eyes'.
  PictureOffer offer{picture_.size(), false, made_.type != kView3D && view,
                     made_.stereo == DensityStereo::kOff};
  SavePicture(this, offer, [&](const PictureChoice& c) {
    QImage plain = picture_;
    plain.setDevicePixelRatio(1);
    Decoration d;
    d.textPixels = DecorationTextPixels(plain);
    const auto w = uint16_t(plain.width()), h = uint16_t(plain.height());
    if (c.axes && view) {
      std::string across, down;
      ViewAxisNames(view->state(), across, down);
      d.across = RangeTicks(made_.xLo, made_.xHi, w, kAcrossSpacing, across);
      d.down = RangeTicks(made_.yLo, made_.yHi, h, kDownSpacing, down);
    }
    if (c.colorbar && made_.hue != ColorBy::kDensity)
      d.bar = HueColourBar(*made_.tone.map, made_.hue, made_.quantity, made_.hueLo, made_.hueHi,
                           h, d.textPixels);
    else if (c.colorbar)
      d.bar = DensityColourBar(made_.tone, made_.extent, made_.counts, h, d.textPixels);
    const Decorated out = Decorate(plain, d);
    if (out.image.isNull()) MessageBox(this, "Not enough memory for the picture's margin.", "Error", MB_OK);
    return out.image;
  });
}

void DensityWindow::followTitle(const ViewWindow& view) {
  QMdiSubWindow* sub = subWindow();
  if (!sub || !view.subWindow()) return;
  const QString title = TitleAfterView(view, QStringLiteral("Density of"));
  if (sub->windowTitle() != title) {
    sub->setWindowTitle(title);
    setWindowTitle(title);
  }
}

void DensityWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  placeSupersampling();
}

QSize DensityWindow::countedSize() const {
  if (!engine_ || startingRun_) return pictureSize();
  return QSize(engine_->Job()->width, engine_->Job()->height);
}

void DensityWindow::restartAtThisSize() {
  restartAsked_ = true;
  followNow();
}

void DensityWindow::followSize() {
  if (restartHere_) restartHere_->setEnabled(countedSize() != pictureSize());
}

bool DensityWindow::stereoRun(const ViewWindow& view) const {
  return stereo_ != DensityStereo::kOff && const_cast<ViewWindow&>(view).state().wType == kView3D &&
         colorBy_.by == ColorBy::kDensity;
}

bool DensityWindow::makeJob(const ViewWindow& view, QSize size, DensityJob& job, bool rightEye) {
  ViewState& v = const_cast<ViewWindow&>(view).state();
  if (v.wAttr >= kMaxAttractors) return false;
  DensitySettings s;
  s.width = uint16_t(std::clamp(size.width(), 1, 0xffff));
  s.height = uint16_t(std::clamp(size.height(), 1, 0xffff));
  s.supersample = supersample_;
  // Lines asked of a bifurcation view: it counts points, as it can.
  s.splat = v.wType == kViewBifurcation ? DensitySplat::kDefault : splat_;
  s.steps = 0;  // until the window closes
  // A bifurcation view, or a letter the system no longer has: the density alone.
  std::string unfit;
  if (v.wType == kViewBifurcation || !ColorByFits(v, colorBy_, unfit)) colorBy_ = {};
  s.colorBy = colorBy_;
  s.depth = shade_ != DensityShade::kNone && v.wType == kView3D && colorBy_.by == ColorBy::kDensity;
  const bool stereo = stereoRun(view);
  if (stereo) s.eyeTurn = EyeTurn(kDefaultEyeAngle, !rightEye);
  s.threads = Workers(uint64_t(s.width) * s.height * uint64_t(s.supersample * s.supersample),
                      stereo ? 2 : 1);
  const bool made = MakeDensityJob(v, s, job, problem_);
  if (made) problem_.clear();
  return made;
}

void DensityWindow::tick() {
  if (closed_) return;
  ViewWindow* view = ViewFromHandle(view_);
  if (!view) return;
  followTitle(*view);
  showSteps();
  const bool solid = view->state().wType == kView3D;
  shadeAction_->setEnabled(solid);
  stereoAction_->setEnabled(solid && colorBy_.by == ColorBy::kDensity);
  colorByAction_->setEnabled(stereo_ == DensityStereo::kOff);
  // While a new run starts, what changes meanwhile waits for the next tick after.
  if (startingRun_) return;
  // The counts keep their size when the window changes its own; a run that
  // starts anyway, or one asked for, takes the window's.
  const QSize here = pictureSize();
  const bool asked = restartAsked_;
  restartAsked_ = false;
  if (asked || mayHaveChanged()) {
    DensityJob job;
    if (makeJob(*view, asked ? here : countedSize(), job)) {
      markLooked();
      // The signal may move for a change that leaves this work as it is.
      const DensityJob* now = engine_ ? engine_->Job() : refused_.get();
      if (!now || asked || !SameDensityWork(job, *now)) {
        if (QSize(job.width, job.height) != here) makeJob(*view, here, job);
        DensityJob right;
        const bool pair = stereoRun(*view);
        if (!pair || makeJob(*view, here, right, true)) {
          restart(job, pair ? &right : nullptr);
          return;
        }
        checked_ = false;
      }
    } else {
      checked_ = false;  // no job now: looked at again at the next tick
    }
  }
  followSize();
  const bool counting = engine_ && !engine_->Paused() && !engine_->Finished();
  if (engine_ && !makingPicture_ && (counting || toneChanged_ || !shownFinal_)) requestPicture();
}

bool DensityWindow::mayHaveChanged() const {
  // The model says when an attractor or view changed; the counting area's size and
  // supersampling are the window's own.
  return !checked_ || ModelGeneration() != checkedGeneration_ ||
         pictureSize() != checkedSize_ || supersample_ != checkedSupersample_ ||
         splat_ != checkedSplat_ || !(colorBy_ == checkedColorBy_) ||
         (shade_ != DensityShade::kNone) != checkedDepth_ ||
         (stereo_ != DensityStereo::kOff) != checkedStereo_;
}

void DensityWindow::markLooked() {
  checked_ = true;
  checkedGeneration_ = ModelGeneration();
  checkedSize_ = pictureSize();
  checkedSupersample_ = supersample_;
  checkedSplat_ = splat_;
  checkedColorBy_ = colorBy_;
  checkedDepth_ = shade_ != DensityShade::kNone;
  checkedStereo_ = stereo_ != DensityStereo::kOff;
}

void DensityWindow::followNow() {
  checked_ = false;  // told of a change: the view is looked at whatever the signal says
  if (startingRun_) {
    followPending_ = true;
    return;
  }
  tick();
}

void DensityWindow::restart(const DensityJob& job, const DensityJob* right) {
  ++runs_;
  shownFinal_ = false;
  startingRun_ = true;
  // The old run ends there (each worker finishes its chunk) before the new one's
  // cells are allocated; a picture still in the making holds on to its engine.
  std::shared_ptr<DensityEngine> old = engine_, oldRight = rightEye_;
  auto fresh = std::make_shared<DensityEngine>();
  std::shared_ptr<DensityEngine> freshRight = right ? std::make_shared<DensityEngine>() : nullptr;
  const DensityJob rightJob = right ? *right : DensityJob{};
  // False when the cells cannot be had: the window says so instead of ending.
  const auto start = [old, oldRight, fresh, freshRight, job, rightJob] {
    if (old) old->Stop();
    if (oldRight) oldRight->Stop();
    try {
      fresh->Start(job);
      if (freshRight) freshRight->Start(rightJob);
      return true;
    } catch (const std::bad_alloc&) {
      fresh->Stop();
      return false;
    }
  };
  if (helper_->run([this, start, fresh, freshRight, job] {
        const bool ok = start();
        QMetaObject::invokeMethod(
            this, [this, fresh, freshRight, job, ok] { started(fresh, freshRight, job, ok); },
            Qt::QueuedConnection);
      }))
    return;
  const bool ok = start();  // no thread to be had: here, bounded (a chunk, the cells' allocation)
  started(fresh, freshRight, job, ok);
}

void DensityWindow::started(std::shared_ptr<DensityEngine> fresh,
                            std::shared_ptr<DensityEngine> freshRight, const DensityJob& job,
                            bool ok) {
  startingRun_ = false;
  if (closed_) {
    if (freshRight) freshRight->Stop();
    return fresh->Stop();
  }
  if (!ok) {
    // Not tried again until the work changes: each try would fail the same way.
    refused_ = std::make_unique<DensityJob>(job);
    if (engine_) engine_->Stop();
    if (rightEye_) rightEye_->Stop();
    engine_.reset();
    rightEye_.reset();
    here_.stop();
    refusal_ = "cannot make a picture of " + std::to_string(job.width) + "x" +
               std::to_string(job.height) + " pixels";
    showSteps();
    return;
  }
  refused_.reset();
  refusal_.clear();
  engine_ = std::move(fresh);
  rightEye_ = std::move(freshRight);
  if (paused()) engine_->Pause();
  if (paused() && rightEye_) rightEye_->Pause();
  // Without a worker the run counts on this thread, a few milliseconds a slice.
  if (engine_->CountsHere() || (rightEye_ && rightEye_->CountsHere()))
    here_.start(kHereIntervalMs);
  else
    here_.stop();
  showSteps();
  followSize();
  if (followPending_) {
    followPending_ = false;
    tick();  // what changed while this run started
  }
  if (!startingRun_) QTimer::singleShot(kFirstPictureMs, this, &DensityWindow::tick);
}

void DensityWindow::requestPicture() {
  const std::shared_ptr<DensityEngine> engine = engine_, right = rightEye_;
  const std::shared_ptr<std::vector<uint64_t>> counts = counts_;
  const std::shared_ptr<std::vector<int64_t>> values = values_;
  const DensityJob& job = *engine->Job();
  const ColorBy by = job.colorBy;
  const ValueScale scale = job.valueScale;
  const uint16_t width = job.width, height = job.height;
  const int supersample = job.supersample;
  const ToneSettings tone = tone_;
  const int run = runs_;
  toneChanged_ = false;
  makingPicture_ = true;
  if (engine->Paused() || engine->Finished()) shownFinal_ = true;
  Made made;
  made.tone = tone;
  made.counts = CountScaleOf(job.lines, job.weight == SplatWeight::kTime);
  made.type = job.type;
  made.xLo = job.xLo, made.xHi = job.xHi, made.yLo = job.yLo, made.yHi = job.yHi;
  made.hue = by;
  made.quantity = ColorByName(colorBy_);
  made.stereo = right ? stereo_ : DensityStereo::kOff;
  const DensityShade shade = job.depth ? shade_ : DensityShade::kNone;
  // One run's picture onto pixels (width x height); the buffers serve each eye in turn.
  const auto draw = [counts, values, by, scale, width, height, supersample, tone, shade](
                        DensityEngine& eye, Made& made, uint32_t* pixels, size_t stride) {
    if (by != ColorBy::kDensity)
      eye.Snapshot(*counts, *values);
    else
      eye.Snapshot(*counts);
    if (by != ColorBy::kDensity)
      ToneMapColored(counts->data(), values->data(), by, scale, width, height, supersample, tone,
                     pixels, stride, &made.hueLo, &made.hueHi);
    else if (shade != DensityShade::kNone) {
      DepthLayer depth;
      eye.SnapshotDepth(depth);
      ShadeDensity(counts->data(), depth, width, height, supersample, tone, shade, pixels, stride,
                   &made.extent);
    } else
      ToneMap(counts->data(), width, height, supersample, tone, pixels, stride, &made.extent);
  };
  const auto make = [engine, right, draw, width, height, run, made] {
    Frame frame;
    frame.run = run;
    frame.made = made;
    // Short of memory for the counts' copy or the picture: no picture this time
    // (a null image), the counting goes on.
    frame.image = QImage(StereoWidth(made.stereo, width), height, QImage::Format_RGB32);
    if (frame.image.isNull()) return frame;
    uint32_t* pixels = reinterpret_cast<uint32_t*>(frame.image.bits());
    const size_t stride = size_t(frame.image.bytesPerLine()) / 4;
    try {
      if (!right) {
        draw(*engine, frame.made, pixels, stride);
      } else {
        std::vector<uint32_t> eyes(size_t(width) * height * 2);
        uint32_t* second = eyes.data() + size_t(width) * height;
        draw(*engine, frame.made, eyes.data(), width);
        Made ignored = made;
        draw(*right, ignored, second, width);
        ComposeStereo(made.stereo, eyes.data(), width, second, width, width, height, pixels,
                      stride);
      }
    } catch (const std::bad_alloc&) {
      frame.image = QImage();
    }
    return frame;
  };
  if (helper_->run([this, make] {
        Frame frame = make();
        QMetaObject::invokeMethod(
            this, [this, frame = std::move(frame)]() mutable { pictureReady(std::move(frame)); },
            Qt::QueuedConnection);
      }))
    return;
  pictureReady(make());  // no thread: here, bounded by the picture's size
}

void DensityWindow::pictureReady(Frame frame) {
  makingPicture_ = false;
  if (closed_) return;
  // A picture of an earlier run is not shown: its size or mapping is gone.
  if (frame.run != runs_ || frame.image.isNull()) return;
  picture_ = std::move(frame.image);
  made_ = frame.made;
  pictureRun_ = frame.run;
  picture_.setDevicePixelRatio(canvas_->devicePixelRatioF());
  canvas_->update();
}

void DensityWindow::showSteps() {
  steps_->setText(QLocale(QLocale::English).toString(qulonglong(stepsDone())) +
                  QLatin1String(" steps"));
}

const QWidget* DensityWindow::drawingInstead() const { return ViewFromHandle(view_); }

DrawingProgress DensityWindow::progress() const {
  DrawingProgress p;
  p.unit = "steps";
  p.done = p.steps = stepsDone();
  if (startingRun_)
    p.state = "starting";
  else if (!engine_)
    p.state = !problem_.empty() ? problem_.c_str() : !refusal_.empty() ? refusal_.c_str() : "idle";
  else if (engine_->Paused())
    p.state = "paused";
  else if (engine_->Finished())
    p.state = "done";
  else
    p.drawing = true;
  return p;
}

void DensityWindow::closeEvent(QCloseEvent* e) {
  stop();
  e->accept();
}

void DensityWindow::stop() {
  if (closed_) return;
  closed_ = true;
  timer_.stop();
  here_.stop();
  // A run still starting is stopped when its start comes back, or with the
  // helper's last job; the running one's workers each end their chunk.
  for (std::shared_ptr<DensityEngine>* held : {&engine_, &rightEye_})
    if (*held) {
      std::shared_ptr<DensityEngine> engine = std::move(*held);
      if (!helper_->run([engine] { engine->Stop(); })) engine->Stop();
    }
}

void DensityWindow::countHere() {
  // A stereo run's eyes take the slice in halves.
  const auto slice = std::chrono::milliseconds(rightEye_ ? kHereSliceMs / 2 : kHereSliceMs);
  bool more = engine_ && engine_->CountsHere() && engine_->CountSlice(slice);
  if (rightEye_ && rightEye_->CountsHere()) more = rightEye_->CountSlice(slice) || more;
  if (!more) here_.stop();
}
