#include "tools/cli/overlay.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <vector>

#include "engine/continuation.h"
#include "engine/lyapunov.h"
#include "model/extern.h"
#include "model/lifecycle.h"
#include "view/iterate.h"

bool DrawOrbitOverlay(uint16_t a, const ViewState& v, int periodMax, QImage& image,
                      std::string& why) {
  attraktor& at = Attractor[a];
  if (v.wCon < 'a' || v.wCon > 'z') {
    why = "the view sweeps no constant";
    return false;
  }
  LockAttractor(a);
  const OwnedStep step(AttractorSource(at));
  UnlockAttractor(a);
  CycleMap map;
  if (!map.Load(step.Source(), dIteration, v.wCon - 'a')) {
    why = "the formulas do not compile";
    return false;
  }
  const representation& r = at.repr[v.wWin];
  ContinuationSettings s;
  s.cmin = std::min(r.dConMin, r.dConMax);
  s.cmax = std::max(r.dConMin, r.dConMax);
  s.periodMax = periodMax;
  const ContinuationResult result = ContinueOrbits(map, at.dStart, s);

  const int n = map.Count();
  const int coord = v.wCoor1 < n ? v.wCoor1 : 0;
  const double w = image.width(), h = image.height();
  const auto px = [&](double c) { return (c - r.dConMin) / (r.dConMax - r.dConMin) * w; };
  const auto py = [&](double y) { return (y - r.dVarMin) / (r.dVarMax - r.dVarMin) * h; };
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen solid(QColor(0, 0, 0), 1.4);  // black over the sweep's red
  QPen dashed(QColor(0, 0, 0), 1.1, Qt::DashLine);
  // Each point of every cycle: the followed point stepped on at its constant.
  for (const Branch& b : result.branches) {
    std::vector<std::vector<double>> cycles;  // per branch point, the cycle's coordinate
    for (const BranchPoint& p : b.points) {
      map.SetConstant(p.c);
      std::vector<double> ys;
      double x[compiled::kMaxFormulas];
      for (int i = 0; i < n; ++i) x[i] = p.x[size_t(i)];
      for (int k = 0; k < b.period; ++k) {
        ys.push_back(x[coord]);
        if (!map.Iterate(x, 1, x)) break;
      }
      cycles.push_back(std::move(ys));
    }
    for (size_t k = 0; k + 1 < b.points.size(); ++k) {
      painter.setPen(b.points[k].stable && b.points[k + 1].stable ? solid : dashed);
      const size_t m = std::min(cycles[k].size(), cycles[k + 1].size());
      for (size_t j = 0; j < m; ++j) {
        const QPointF p0(px(b.points[k].c), py(cycles[k][j]));
        const QPointF p1(px(b.points[k + 1].c), py(cycles[k + 1][j]));
        if (std::isfinite(p0.x() + p0.y() + p1.x() + p1.y())) painter.drawLine(p0, p1);
      }
    }
  }
  for (const SpecialPoint& sp : result.specials) {
    const double x0 = px(sp.at.c), y0 = py(sp.at.x[size_t(coord)]);
    if (!std::isfinite(x0 + y0)) continue;
    switch (sp.kind) {
      case SpecialKind::kFold:
        painter.setPen(QPen(QColor(255, 140, 0), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(x0, y0), 4, 4);
        break;
      case SpecialKind::kPeriodDoubling:
        painter.setPen(QPen(QColor(0, 60, 220), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(x0 - 3.5, y0 - 3.5, 7, 7));
        break;
      case SpecialKind::kNeimarkSacker: {
        painter.setPen(QPen(QColor(0, 150, 0), 1.5));
        painter.setBrush(Qt::NoBrush);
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
  return true;
}
