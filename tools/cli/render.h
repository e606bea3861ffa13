// The render loop: one view run to its end onto a picture.
#pragma once

#include <cstdint>

class QImage;
class Progress;
struct FlowRecord;
struct ViewState;

enum class RunEnd {
  kEnded,        // the run ended by itself
  kCut,          // a run that never ends (the Cube mode, say), stopped at its tick limit
  kInterrupted,  // Ctrl+C
  kNotStarted,   // the view would not start
  kRefused,      // stopped with its message (the memory was not to be had)
};

// Runs the view as an uninterrupted run in a window of the image's size draws it:
// StartRun on a white image, DrawTick on a fresh device context per tick until
// the run ends, StopRun. axis answers the Axis box of a command dialog. A
// bifurcation view records what record says (engine/section.h; null or kEvery:
// every step).
RunEnd DrawRun(ViewState& v, QImage& image, bool axis, Progress& progress,
               const FlowRecord* record = nullptr);
