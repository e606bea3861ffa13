// The periodic-orbit overlay of a bifurcation view: its orbits followed through
// the view's constant range (engine/continuation.h), as lines and marks in the
// view's own values (the constant across, the view's coordinate up). Kept in
// those values, the overlay is placed again for any picture size or vertical
// range without computing anew. Made here for both the program's live overlay
// and render --overlay-orbits; platform/orbitpaint.h paints it.
//
// Every point of each cycle is a line: the followed point of a branch stepped on
// at its constant, from one branch point to the next; a segment is stable when
// both its ends are. Special points are marked where the branch's followed point is.
#pragma once

#include <atomic>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/continuation.h"
#include "engine/lyapunov.h"
#include "model/viewrecord.h"
#include "model/wglobal.h"

// Periods the overlay follows branches to (the program's and render's).
inline constexpr int kOverlayPeriodMax = 16;

struct OverlaySegment {
  double c0, y0, c1, y1;
  bool stable;
};

struct OverlayMark {
  SpecialKind kind;
  double c, y;
};

struct OrbitOverlay {
  std::vector<OverlaySegment> segments;
  std::vector<OverlayMark> marks;
};

// What a worker needs to make the overlay, copied from the model: the step with
// its constants, the swept constant's cell, the coordinate drawn, the range.
struct OverlayJob {
  std::shared_ptr<OwnedStep> step;
  double dt = 0.1;
  int cell = -1;
  int coord = 0;
  double start[kCoords] = {};
  ContinuationSettings settings;
};

// The job of bifurcation view v of attractor a, on the model's thread. False with
// the reason when the view is no bifurcation view, sweeps no constant, or its
// attractor has no formulas.
bool MakeOverlayJob(uint16_t a, const ViewState& v, int periodMax, OverlayJob& job,
                    std::string& why);

struct OverlayResult {
  bool ok = false;
  std::string why;  // when not ok
  ContinuationResult continuation;
  OrbitOverlay overlay;
};

// The overlay so far, each time a branch has been traced: its lines and marks and
// the result they come from (the specials not yet in their final order).
using OverlayGrown = std::function<void(const OrbitOverlay& sofar, const ContinuationResult& r)>;

// Runs a job on any thread. `stop`, when given, ends it early (continuation.stopped);
// `grown`, when given, is called on that thread as the overlay grows.
OverlayResult RunOverlayJob(const OverlayJob& job, const std::atomic<bool>* stop = nullptr,
                            const OverlayGrown* grown = nullptr);

// Everything the overlay of view v depends on, as bytes: equal keys, equal
// overlays. The formulas, the constants other than the swept one, start point 0,
// the flows' step settings, the swept constant, the coordinate drawn and the
// constant range; not the vertical range nor the passing values of a run.
std::vector<uint8_t> OverlayKey(uint16_t a, const ViewState& v);

// The view's values to positions on a picture of width x height pixels, as the
// sweep lays them: column k is the constant dConMin + k (dConMax - dConMin) /
// width (drawn at the column's middle), rows down from dVarMin.
struct OverlayFrame {
  double conMin = 0, conMax = 1, varMin = 0, varMax = 1;
  double width = 1, height = 1;
  double X(double c) const { return (c - conMin) / (conMax - conMin) * width + 0.5; }
  double Y(double y) const { return (y - varMin) / (varMax - varMin) * height; }
  bool operator==(const OverlayFrame&) const = default;
};
OverlayFrame FrameOf(const representation& r, double width, double height);

// The multiplier a special point is about: the one nearest +1 at a fold, nearest
// -1 at a period doubling, the one of the complex pair with a positive imaginary
// part nearest the unit circle at a Neimark-Sacker point. 0 when there is none.
std::complex<double> CriticalMultiplier(const SpecialPoint& p);
