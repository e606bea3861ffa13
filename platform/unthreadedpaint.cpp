#include "platform/unthreadedpaint.h"

#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <memory>

namespace {

// Rows of one strip of a band `width` device pixels wide.
int StripRows(int width) { return std::clamp(kStripPixels / std::max(width, 1), 1, kStripRows); }

}  // namespace

void DrawImageUnthreaded(QPainter& painter, const QRectF& target, const QImage& image,
                         const QRect& source, qreal scale) {
  const QRect s = source.intersected(image.rect());
  if (s.isEmpty()) return;
  // Where the source's top-left lands, in the painter's units.
  const QPointF origin = target.topLeft() + QPointF(s.x() - source.x(), s.y() - source.y()) / scale;
  const int rows = StripRows(s.width());
  for (int y = s.top(); y <= s.bottom(); y += rows) {
    const QRect strip(s.x(), y, s.width(), std::min(rows, s.bottom() + 1 - y));
    const QRectF to(origin + QPointF(0, (y - s.y()) / scale), QSizeF(strip.size()) / scale);
    painter.drawImage(to, image, strip);
  }
}

void FillRectUnthreaded(QPainter& painter, const QRect& r, const QColor& colour, qreal scale) {
  if (r.isEmpty()) return;
  const int rows = std::max(1, int(StripRows(int(r.width() * scale)) / scale));
  for (int y = r.top(); y <= r.bottom(); y += rows)
    painter.fillRect(QRect(r.x(), y, r.width(), std::min(rows, r.bottom() + 1 - y)), colour);
}

int KeepPaintingThreads(int wanted, int patienceMs) {
  QThreadPool* pool = QThreadPool::globalInstance();
  // A thread that retired would be started again later, perhaps when none is given.
  pool->setExpiryTimeout(-1);
  pool->setMaxThreadCount(std::max(wanted, 1));
  // Each probe holds its thread until all have started, so each has one of its own.
  auto started = std::make_shared<QSemaphore>(), all = std::make_shared<QSemaphore>();
  for (int i = 0; i < wanted; ++i)
    pool->start([started, all] {
      started->release();
      all->acquire();
    });
  int have = wanted;
  if (!started->tryAcquire(wanted, patienceMs)) {
    // Fewer came: those that did have released their permit.
    have = 0;
    while (started->tryAcquire(1, 0)) ++have;
  }
  all->release(wanted);
  // A pool of none would still hand tasks on: keep one, the best there is.
  pool->setMaxThreadCount(std::max(have, 1));
  return have;
}
