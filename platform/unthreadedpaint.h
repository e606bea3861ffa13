// Drawing a picture onto a window without Qt's worker threads. Qt's raster
// painter splits a large blend, fill or image conversion into pieces for its own
// thread pool and waits for them; where the system gives the process no further
// thread (a container's or cgroup's limit on tasks, ulimit -u) the pieces never
// run and the window freezes in its paint. Pieces that small stay on the calling
// thread, so these draw in strips of at most kStripRows rows and kStripPixels
// pixels: the same pixels, at any limit.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

inline constexpr int kStripRows = 1;
inline constexpr int kStripPixels = 1 << 16;

// painter.drawImage(target, image, source), for a target of the source's size in
// device pixels (scale: the painter's device pixels per unit, the window's ratio).
void DrawImageUnthreaded(QPainter& painter, const QRectF& target, const QImage& image,
                         const QRect& source, qreal scale = 1);
// painter.fillRect(r, colour), r in the painter's units.
void FillRectUnthreaded(QPainter& painter, const QRect& r, const QColor& colour, qreal scale = 1);

// Qt's own widgets paint through the same pool (a scroll bar's groove is a large
// fill): once the application exists, this gives the pool only threads that run.
// It starts up to `wanted` of them and waits (at most `patienceMs`) for them; the
// pool is then capped at those that started and they never retire, so a task is
// never handed to a thread that is not there. Returns how many run.
int KeepPaintingThreads(int wanted = 2, int patienceMs = 500);
