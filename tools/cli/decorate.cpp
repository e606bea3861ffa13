#include "tools/cli/decorate.h"

#include <QImage>
#include <cmath>

#include "engine/colormap.h"
#include "engine/tonescale.h"
#include "platform/picturedecor.h"
#include "tools/cli/options.h"
#include "tools/cli/session.h"
#include "view/ticks.h"

void AddDecorOptions(std::vector<QCommandLineOption>& options) {
  options.push_back({QStringLiteral("axes"),
                     QStringLiteral("Numbers the view's region in a white margin around the "
                                    "picture: ticks at 1, 2 or 5 times a power of ten, the "
                                    "variables' letters (a bifurcation view: its constant "
                                    "across). The picture itself is unchanged. 2D and "
                                    "bifurcation views only (a 3D view's own axes: --axis).")});
  options.push_back({QStringLiteral("colorbar"),
                     QStringLiteral("With --density: the colour map beside the picture, "
                                    "labelled with the counts per pixel that the picture "
                                    "shows in those colours (line splats: the length in "
                                    "cells, or the steps); with --color-by, with the "
                                    "mean quantity of its hues.")});
}

int ReadDecorOptions(const CommandLine& line, const DensityOptions& density, DecorOptions& out) {
  out = DecorOptions{};
  out.axes = line.isSet("axes");
  out.colorbar = line.isSet("colorbar");
  if (out.colorbar && !density.on)
    return line.usage("--colorbar shows a density's colour scale: it needs --density");
  if (out.any() && line.isSet("part"))
    return line.usage("--axes and --colorbar draw on the picture: not with --part");
  if (out.colorbar && (line.isSet("section") || line.isSet("record")))
    return line.usage("--colorbar: not with --section or --record");
  return kExitOk;
}

namespace {

// A colour-by picture's bar: its hues, labelled with the mean quantity (direction
// in degrees, counterclockwise from the right).
ColourBarScale HueBar(const DensityOptions& density, const DensityScale& scale, int gap) {
  ColourBarScale bar;
  const ColorMap& map = density.tone.map ? *density.tone.map : DefaultColorByMap(scale.hue);
  for (int i = 0; i < 256; ++i) bar.entries.push_back(ColorMapPixel(map, i));
  const bool angle = scale.hue == ColorBy::kDirection;
  const double k = angle ? 180 / 3.14159265358979323846 : 1;
  const double lo = scale.lo * k, hi = scale.hi * k;
  if (hi > lo) {
    int last = -gap;
    const std::vector<double> ticks = NiceTicks(lo, hi);
    const std::vector<std::string> labels = TickLabels(ticks);
    for (size_t i = 0; i < ticks.size(); ++i) {
      const int entry = int(std::lround(255 * (ticks[i] - lo) / (hi - lo)));
      if (entry < 0 || entry > 255 || entry - last < gap) continue;
      bar.labels.push_back({entry, labels[i]});
      last = entry;
    }
  }
  bar.caption = angle                        ? "mean direction, degrees"
                : scale.hue == ColorBy::kAge   ? "mean age, steps"
                : scale.hue == ColorBy::kSpeed ? "mean speed, length a step"
                                               : "mean " + scale.quantity;
  return bar;
}

}  // namespace

bool DecorateRender(const ViewState& v, const DecorOptions& o, const DensityOptions& density,
                    const DensityScale& scale, QImage& image, std::string& reason) {
  if (!o.any()) return true;
  Decoration d;
  d.textPixels = DecorationTextPixels(image);
  if (o.axes) {
    AxisTicks across, down;
    if (ViewAxisTicks(v, uint16_t(image.width()), uint16_t(image.height()), across, down)) {
      d.across = across;
      d.down = down;
    }
  }
  if (o.colorbar && scale.hue != ColorBy::kDensity) {
    d.bar = HueBar(density, scale, ColourBarLabelGap(image.height(), d.textPixels));
  } else if (o.colorbar) {
    ColourBarScale bar;
    const ColorMap& map = density.tone.map ? *density.tone.map : DefaultColorMap();
    for (int i = 0; i < 256; ++i) bar.entries.push_back(ColorMapPixel(map, i));
    const int gap = ColourBarLabelGap(image.height(), d.textPixels);
    for (const BarLabel& l : ColourBarLabels(scale.extent, density.tone, scale.unit, gap))
      bar.labels.push_back({l.entry, TickLabels({l.value}).front()});
    bar.caption = scale.caption;
    d.bar = bar;
  }
  Decorated out = Decorate(image, d);
  if (out.image.isNull()) {
    reason = "no memory for the picture with its margin";
    return false;
  }
  image = out.image;
  return true;
}
