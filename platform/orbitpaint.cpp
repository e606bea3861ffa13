/*
 * Maps segment ends and marks through the frame to pixels and strokes them with the caller's
 * painter. Segments go first, so that the marks lie on top of the branches they sit on. The
 * painter's pen, brush and hints are saved before and restored after.
 */
#include "platform/orbitpaint.h"

#include <QPainterPath>
#include <QPen>
#include <cmath>

void PaintOrbitOverlay(QPainter& painter, const OrbitOverlay& o, const OverlayFrame& f) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  const QPen solid(QColor(0, 0, 0), 1.4);
  const QPen dashed(QColor(0, 0, 0), 1.1, Qt::DashLine);
  // Far outside the picture a line is cut to a box a little larger, so that a
  // deep zoom hands the rasteriser no coordinates beyond its range.
  const QRectF room(-f.width, -f.height, 3 * f.width, 3 * f.height);
  // One pass per pen: the stable segments are all drawn before the first unstable one.
  for (bool stable : {true, false}) {
    painter.setPen(stable ? solid : dashed);
    for (const OverlaySegment& s : o.segments) {
      if (s.stable != stable) continue;
      const QPointF p0(f.X(s.c0), f.Y(s.y0)), p1(f.X(s.c1), f.Y(s.y1));
      // The sum is finite only if no coordinate is NaN or infinite, so one test covers all four.
      if (!std::isfinite(p0.x() + p0.y() + p1.x() + p1.y())) continue;
      if (!room.contains(p0) && !room.contains(p1)) continue;
      painter.drawLine(p0, p1);
    }
  }
  for (const OverlayMark& m : o.marks) {
    const double x0 = f.X(m.c), y0 = f.Y(m.y);
    if (!std::isfinite(x0 + y0) || !room.contains(QPointF(x0, y0))) continue;
    // Marks are sized in pixels about their point, so zooming the frame does not scale them.
    switch (m.kind) {
      case SpecialKind::kFold:
        painter.setPen(QPen(QColor(255, 140, 0), 2));
        painter.drawEllipse(QPointF(x0, y0), 4, 4);
        break;
      case SpecialKind::kPeriodDoubling:
        painter.setPen(QPen(QColor(0, 60, 220), 1.5));
        painter.drawRect(QRectF(x0 - 3.5, y0 - 3.5, 7, 7));
        break;
      case SpecialKind::kNeimarkSacker: {
        painter.setPen(QPen(QColor(0, 150, 0), 1.5));
        QPainterPath d;
        d.moveTo(x0, y0 - 5);
        d.lineTo(x0 + 5, y0);
        d.lineTo(x0, y0 + 5);
        d.lineTo(x0 - 5, y0);
        d.closeSubpath();
        painter.drawPath(d);
        break;
      }
    }
  }
  painter.restore();
}
