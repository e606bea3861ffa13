/*
 * Turns a view into an overlay job, runs it and paints the result over the finished picture; a
 * failure at either step returns its reason before the image is touched.
 */
#include "tools/cli/overlay.h"

#include <QPainter>

#include "engine/orbitoverlay.h"
#include "model/extern.h"
#include "platform/orbitpaint.h"

bool DrawOrbitOverlay(uint16_t a, const ViewState& v, int periodMax, QImage& image,
                      std::string& why) {
  OverlayJob job;
  if (!MakeOverlayJob(a, v, periodMax, job, why)) return false;
  const OverlayResult result = RunOverlayJob(job);
  if (!result.ok) {
    why = result.why;
    return false;
  }
  QPainter painter(&image);
  PaintOrbitOverlay(painter, result.overlay,
                    FrameOf(Attractor[a].repr[v.wWin], image.width(), image.height()));
  return true;
}
