// render --axes and --colorbar: the view's region numbered in a margin around the
// picture, and a density's colour scale with its counts beside it.
#pragma once

#include <QCommandLineOption>
#include <string>
#include <vector>

#include "tools/cli/density.h"

class CommandLine;
class QImage;
struct ViewState;

struct DecorOptions {
  bool axes = false;      // --axes
  bool colorbar = false;  // --colorbar
  bool any() const { return axes || colorbar; }
};

void AddDecorOptions(std::vector<QCommandLineOption>& options);
// Reads them; kExitOk, or kExitUsage after the message (--colorbar without
// --density, either with --part or a polyline --out).
int ReadDecorOptions(const CommandLine& line, const DensityOptions& density, DecorOptions& out);

// Replaces image (view v's picture) by the picture in its margin: the axes of
// the view's region, the colour bar of a density's tone map (scale from
// DrawDensity). False, with the reason, when the picture cannot be made.
bool DecorateRender(const ViewState& v, const DecorOptions& o, const DensityOptions& density,
                    const DensityScale& scale, QImage& image, std::string& reason);
