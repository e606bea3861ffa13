// What a flow's orbit records instead of every step: where it crosses a plane (a
// Poincare section) or where one coordinate peaks (its local maxima). The events
// are placed inside the step that holds them: by the cubic Hermite interpolant of
// the step's two ends and their derivatives for RK4 and dopri5, by the straight
// line for Euler (its own step is a straight line); a maximum always by the
// cubic's vertex. Each event is a whole point, every coordinate at the same
// moment.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "formula/stepper.h"
#include "view/dc.h"
#include "view/viewstate.h"

enum class Crossing : uint8_t { kUp, kDown, kBoth };

struct FlowRecord {
  enum class Kind : uint8_t { kEvery, kSection, kMaxima };
  Kind kind = Kind::kEvery;
  int coord = 0;          // the plane's coordinate, or the one whose maxima count
  double value = 0;       // the plane coord = value
  Crossing direction = Crossing::kBoth;
};

// "z=27", "z=27,up", "x=0,down", "c2=0.5,both": a variable's letter (one of the
// formulas' left sides, in their order) or c and the coordinate's index. False
// with the reason when the text is none of these.
bool ParseSection(const std::string& text, const char* letters, int count, FlowRecord& out,
                  std::string& why);

// Steps point `steps` times (dt, the stepper's integrator) and calls event(at)
// with each event of r inside those steps; event returns false to stop early.
// Returns the steps taken.
uint64_t FollowEvents(Stepper& st, double* point, double dt, uint64_t steps, const FlowRecord& r,
                      const std::function<bool(const double* at)>& event);

// A bifurcation view whose columns record r's events of coordinate wCoor1 (the
// plane's crossings: that coordinate where they cross; maxima: the peaks of r's
// coordinate) in place of its every step: dwUF steps first, then dwNumPoints
// steps searched. The columns are computed on the pool and drawn on dc as the
// sweep draws them; the view's run needs to have started (StartRun). poll as
// DrawWholeSweep's. Returns whether every column was drawn.
bool DrawRecordedSweep(ViewState& v, DC& dc, const FlowRecord& r, unsigned threads,
                       const std::function<bool(unsigned done)>& poll = {});

// The recorded values of one column (the swept constant at column kpix): as
// DrawRecordedSweep records them, in order.
void RecordedColumn(const ViewState& v, const FlowRecord& r, uint16_t kpix,
                    const std::function<void(double)>& value);
