// A view's whole run at once, as an uninterrupted run in a window of the view's
// size draws it: what tarvol-cli render draws and the program's Save Picture at
// another size. The columns of a sweep, or the orbits of a Points run, on the
// pool; the ticks for the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "view/dc.h"
#include "view/viewstate.h"

struct FlowRecord;

enum class RunEnd {
  kEnded,        // the run ended by itself
  kCut,          // a run that never ends (the Cube mode, say), stopped at its tick limit
  kInterrupted,  // the poll said stop
  kNotStarted,   // the view would not start (its attractor draws, say)
  kRefused,      // stopped with its message (the memory was not to be had)
};

// Ticks after which a run that has not ended never will: a run of N points takes
// at most N + 1 ticks, a sweep width + 1.
uint64_t WholeRunTickLimit(const ViewState& v);

// Called on the calling thread now and then with how far the run has come
// (columns or points, of total); true stops the run.
using RunPoll = std::function<bool(uint64_t done, uint64_t total)>;

// Runs v (its slot's view or a copy at another size) to its end: StartRun on a DC
// from newDC, the sweep's columns (those of record, when given and not kEvery)
// or the orbits on `threads` threads (0: every core), then DrawTick on a fresh DC
// from newDC for each tick until the run ends or its tick limit, and StopRun.
// newDC gives a DC of the picture, white as StartRun leaves it.
RunEnd RunWholeView(ViewState& v, const std::function<std::unique_ptr<DC>()>& newDC,
                    unsigned threads, const RunPoll& poll, const FlowRecord* record = nullptr);
