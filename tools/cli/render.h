// The render loop: one view run to its end onto a picture.
#pragma once

#include <cstdint>

#include "engine/wholerun.h"  // RunEnd

class QImage;
class Progress;
struct FlowRecord;
struct ViewState;

// Runs the view as an uninterrupted run in a window of the image's size draws it:
// StartRun on a white image, DrawTick on a fresh device context per tick until
// the run ends, StopRun. axis answers the Axis box of a command dialog. A
// bifurcation view records what record says (engine/section.h; null or kEvery:
// every step).
RunEnd DrawRun(ViewState& v, QImage& image, bool axis, Progress& progress,
               const FlowRecord* record = nullptr);
