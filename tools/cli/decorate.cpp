/*
 * Adds axes and a colour bar around a finished render. ReadDecorOptions turns the words into a
 * DecorOptions and refuses combinations that have no picture or no scale to draw on.
 * DecorateRender runs after the drawing, because it needs the picture's final size and the
 * DensityScale that the density run filled in.
 */
#include "tools/cli/decorate.h"

#include <QImage>
#include <cmath>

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
  // Depends on density having been read already, so ReadDensityOptions has to run before this.
  if (out.colorbar && !density.on)
    return line.usage("--colorbar shows a density's colour scale: it needs --density");
  if (out.any() && line.isSet("part"))
    return line.usage("--axes and --colorbar draw on the picture: not with --part");
  if (out.colorbar && (line.isSet("section") || line.isSet("record")))
    return line.usage("--colorbar: not with --section or --record");
  return kExitOk;
}

bool DecorateRender(const ViewState& v, const DecorOptions& o, const DensityOptions& density,
                    const DensityScale& scale, QImage& image, std::string& reason) {
  if (!o.any()) return true;
  Decoration d;
  d.textPixels = DecorationTextPixels(image);
  if (o.axes) {
    AxisTicks across, down;
    // A false return is not an error here: the ticks stay empty and the picture is still made.
    if (ViewAxisTicks(v, uint16_t(image.width()), uint16_t(image.height()), across, down)) {
      d.across = across;
      d.down = down;
    }
  }
  // A colour-by picture gets a bar of hues from lo to hi, with the map the user named or else the
  // default one for that quantity. Other density pictures get a bar of counts, built from the
  // extent and the unit left in scale.
  if (o.colorbar && scale.hue != ColorBy::kDensity)
    d.bar = HueColourBar(density.tone.map ? *density.tone.map : DefaultColorByMap(scale.hue),
                         scale.hue, scale.quantity, scale.lo, scale.hi, image.height(),
                         d.textPixels);
  else if (o.colorbar)
    d.bar = DensityColourBar(density.tone, scale.extent, scale.counts, image.height(), d.textPixels);
  Decorated out = Decorate(image, d);
  if (out.image.isNull()) {
    reason = "no memory for the picture with its margin";
    return false;
  }
  // The image is replaced last, after the null check, so a failure leaves the caller's undecorated
  // picture as it was.
  image = out.image;
  return true;
}
