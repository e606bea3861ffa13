/*
 * Turns the progress reported by the active document window into one line of status text. A timer
 * and each change of the active window call refresh, which picks the window to report on, has pace
 * work out a speed from recent samples and passes both to StatusText. The samples belong to one
 * run of one window and are dropped when either changes.
 */
#include "shell/statusbar.h"

#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

namespace {

// Readings per second, and how far back the pace looks.
constexpr int kRefreshMs = 250;
constexpr qint64 kPaceWindowMs = 1500;

// The English locale gives commas between thousands whatever the system's language.
QString Count(uint64_t n) { return QLocale(QLocale::English).toString(qulonglong(n)); }

QString Pace(double perSecond) {
  const char* prefix[] = {"", " k", " M", " G"};
  int i = 0;
  while (perSecond >= 1000 && i < 3) {
    perSecond /= 1000;
    ++i;
  }
  // Prefixed values keep about three digits: 3,400,000 gives "3.40 M", 34,000 gives "34.0 k" and
  // 340,000 gives "340 k".
  const int decimals = i == 0 ? 0 : perSecond < 10 ? 2 : perSecond < 100 ? 1 : 0;
  return QString::number(perSecond, 'f', decimals) + QLatin1String(prefix[i]) +
         QLatin1String(" steps/s");
}

}  // namespace

QString StatusText(const QString& title, const DrawingProgress& p, double stepsPerSecond) {
  QString text = title + QLatin1String(": ") + QLatin1String(p.drawing ? "drawing" : p.state);
  // A paused or finished run still says how far it came.
  if (!p.drawing && p.done == 0) return text;
  text += QLatin1String(", ") + Count(p.done);
  if (p.total) text += QLatin1String(" of ") + Count(p.total);
  text += QLatin1Char(' ') + QLatin1String(p.unit);
  if (p.drawing && stepsPerSecond >= 0) text += QLatin1String(", ") + Pace(stepsPerSecond);
  return text;
}

DrawingStatus::DrawingStatus(QStatusBar* bar, QMdiArea* area)
    : QObject(bar), bar_(bar), area_(area) {
  clock_.start();
  connect(&timer_, &QTimer::timeout, this, &DrawingStatus::refresh);
  connect(area_, &QMdiArea::subWindowActivated, this, &DrawingStatus::refresh);
  timer_.start(kRefreshMs);
}

void DrawingStatus::refresh() {
  QMdiSubWindow* sub = area_->activeSubWindow();
  const QWidget* widget = sub ? sub->widget() : nullptr;
  // A cross cast, as ProgressSource is no QObject; it gives null for a null widget as well.
  const auto* source = dynamic_cast<const ProgressSource*>(widget);
  if (!source) {
    source_ = nullptr;
    samples_.clear();
    bar_->clearMessage();
    return;
  }
  DrawingProgress p = source->progress();
  if (!p.drawing) {
    const QWidget* other = source->drawingInstead();
    const auto* instead = dynamic_cast<const ProgressSource*>(other);
    if (instead && instead->progress().drawing) {
      widget = other;
      source = instead;
      p = instead->progress();
      // The title must follow the window whose numbers are shown.
      if (auto* otherSub = qobject_cast<QMdiSubWindow*>(other->parentWidget())) sub = otherSub;
    }
  }
  const double perSecond = p.drawing ? pace(widget, p.steps) : -1;
  // Without this, the idle time of a pause would count into the pace after it resumes.
  if (!p.drawing) samples_.clear();
  const QString text = StatusText(sub->windowTitle(), p, perSecond);
  if (text != bar_->currentMessage()) bar_->showMessage(text);
}

QString DrawingStatus::text() const { return bar_->currentMessage(); }

double DrawingStatus::pace(const QWidget* source, uint64_t steps) {
  const qint64 now = clock_.elapsed();
  // Another window, or a run that started again: the samples are not this run's.
  if (source != source_ || (!samples_.empty() && steps < samples_.back().steps)) {
    samples_.clear();
    source_ = source;
  }
  // The trimming below keeps the newest sample that is at least the window's age as the first:
  // with readings every 250 ms, at 2000 ms it is the one from 500 ms.
  samples_.push_back({now, steps});
  while (samples_.size() > 2 && now - samples_[1].ms >= kPaceWindowMs) samples_.pop_front();
  const Sample& first = samples_.front();
  // A lone sample spans no time, so the pace is still unknown.
  if (now - first.ms <= 0) return -1;
  // For example, 3000 steps in 1500 ms give 2000 a second. The unsigned difference cannot wrap,
  // because a falling count has cleared the samples above.
  return double(steps - first.steps) * 1000.0 / double(now - first.ms);
}
