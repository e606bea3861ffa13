// The iteration engines: one step of an attractor's formulas, the orbit run of the
// 2D and 3D views, the bifurcation sweep and the scaling pre-run. They compute and
// deliver points; mapping and drawing are the caller's. All of them need the
// attractor locked (LockAttractor) while they run.
#pragma once

#include <cstdint>

#include "formula/stepper.h"
#include "model/extern.h"
#include "view/viewstate.h"

// Steps per orbit in one tick of a Points or Lines run.
inline constexpr uint32_t kStepsPerTick = 25;
// Steps of the scaling pre-run at most.
inline constexpr uint32_t kPreRunSteps = 1000;

// Orbits and coordinates of an attractor, kept inside its rows whatever a file said.
inline int OrbitCount(const attraktor& a) {
  return a.wNumStart < kMaxStarts ? a.wNumStart + 1 : kMaxStarts;
}
inline int CoordCount(const attraktor& a) {
  return a.wDimension < kCoords ? a.wDimension : kCoords;
}
// An axis's coordinate index; one that a file put beyond the point's row reads
// coordinate 0 instead.
inline int Coord(uint16_t wCoor) { return wCoor < kCoords ? wCoor : 0; }

// Advances Point (wDimension coordinates) by one step in place: every variable is
// bound first, then each formula is evaluated; a flow (formula 0 written "x'=")
// takes a step of dIteration by bIntegrator (Euler unless the settings say other). Afterwards the variables' cells hold Point as
// it was before the step. Returns 0.
int Calculate(uint16_t wAttr, double* Point);

// The step of attractor a as its locked trees and list make it, a flow's by the
// settings' integrator and tolerance. A formula that does not start with a letter
// (possible from files) binds nothing.
StepSource AttractorSource(const attraktor& a);
// The step state the engines below run attractor wAttr on (one per slot: one view
// of an attractor computes at a time), loaded from the locked list and trees: it
// takes the constants' current values and compiles again only when the trees did
// change. Steps on it leave the shared list alone until StoreVariables.
Stepper& EngineStepper(uint16_t wAttr);

// Ticks in a row with nothing else in between (the ticks of one timer event, the
// tick loop of a render): while an EngineHold of wAttr lives, EngineStepper(wAttr)
// loads the step state the first time only and then hands it back as the last
// tick left it (its cells are the list's: the variables it stored, the constants
// it read), instead of reloading and matching trees and list on every tick. The
// engines' own writes to the list (a bifurcation column's constant) load again.
// Whatever changes formulas, constants or the view happens outside the hold, so
// the next Load sees it. Holds of one attractor do not nest (an inner one does
// nothing).
class EngineHold {
 public:
  explicit EngineHold(uint16_t wAttr);
  ~EngineHold();
  EngineHold(const EngineHold&) = delete;
  EngineHold& operator=(const EngineHold&) = delete;

 private:
  uint16_t wAttr_;
  bool owner_ = false;
};
// The engines changed the list behind the held step state: the next EngineStepper
// loads again.
void EngineListChanged(uint16_t wAttr);
// dPoint := dStart, all 80 values.
void ResetOrbits(uint16_t wAttr);

// The parameter of bifurcation column kpix: ((kmax - kmin) / widthpix) * kpix + kmin.
double BifuParameter(const representation& r, uint16_t widthpix, uint16_t kpix);

// One tick of a 2D or 3D run. Calls deliver(step, orbit, point) for each computed
// point: orbits interleaved step by step, up to 25 steps (Polygons: one step).
// Updates dwActPoint; returns true when the run has ended (nothing is delivered
// then). Every mode but Polygons runs as Points.
template <class Deliver>
bool RunTick(uint16_t wAttr, ViewState& v, Deliver&& deliver) {
  attraktor& a = Attractor[wAttr];
  if (v.dwActPoint == 0) ResetOrbits(wAttr);
  if (v.dwActPoint >= v.dwNumPoints) return true;
  const int orbits = OrbitCount(a);
  Stepper& st = EngineStepper(wAttr);
  const double dt = dIteration;
  if (v.wMode == kModePolygons) {
    const uint32_t step = v.dwActPoint;
    for (int s = 0; s < orbits; ++s) {
      double* p = a.dPoint + s * kCoords;
      st.Step(p, dt);
      deliver(step, uint16_t(s), static_cast<const double*>(p));
    }
    if (a.lpVarConstList) st.StoreVariables(a.lpVarConstList);
    v.dwActPoint = step + 1;
    return false;  // the end shows at the next tick
  }
  for (uint32_t n = 0; n < kStepsPerTick && v.dwActPoint < v.dwNumPoints; ++n) {
    for (int s = 0; s < orbits; ++s) {
      double* p = a.dPoint + s * kCoords;
      st.Step(p, dt);
      deliver(v.dwActPoint, uint16_t(s), static_cast<const double*>(p));
    }
    ++v.dwActPoint;
  }
  if (a.lpVarConstList) st.StoreVariables(a.lpVarConstList);
  return v.dwActPoint >= v.dwNumPoints;
}

// Steps of a bifurcation column computed in one tick at most: a column of more
// (dwUF + dwNumPoints come from the user or a file, up to 2^33) goes on over the
// following ticks, so the window never waits for it.
inline constexpr uint64_t kBifuStepsPerTick = 20000;

// Steps [from, to) of bifurcation column kpix, of its dwUF + dwNumPoints: step 0
// sets the swept constant to the column's parameter and restarts from start point
// 0; the first dwUF steps are discarded, after each later one deliver(k, y) gets
// coordinate wCoor1 as recorded value k. A wCon that is not a letter sets no
// constant. Between two pieces the column lives in the attractor's dPoint.
template <class Deliver>
void BifuColumnSteps(uint16_t wAttr, const ViewState& v, uint16_t kpix, uint64_t from,
                     uint64_t to, Deliver&& deliver) {
  attraktor& a = Attractor[wAttr];
  if (from == 0) {
    if (a.lpVarConstList && v.wCon >= 'a' && v.wCon <= 'z' && v.wWin < kViewArrays)
      a.lpVarConstList[v.wCon - 'a'].dValue = BifuParameter(a.repr[v.wWin], v.widthpix, kpix);
    EngineListChanged(wAttr);
    for (int i = 0; i < CoordCount(a); ++i) a.dPoint[i] = a.dStart[i];
  }
  Stepper& st = EngineStepper(wAttr);
  const double dt = dIteration;
  const uint64_t uf = v.dwUF;
  if (from < uf && from < to) {
    const uint64_t transient = (to < uf ? to : uf) - from;
    st.Run(a.dPoint, dt, transient);
    from += transient;
  }
  const int coor = Coord(v.wCoor1);
  // The recorded values in pieces, so that no column needs more than a piece's room.
  constexpr uint64_t kPiece = 1024;
  double values[kPiece];
  while (from < to) {
    const uint32_t m = uint32_t(to - from < kPiece ? to - from : kPiece);
    st.Run(a.dPoint, dt, m, values, coor);
    for (uint32_t j = 0; j < m; ++j) deliver(uint32_t(from - uf + j), values[j]);
    from += m;
  }
  if (a.lpVarConstList) st.StoreVariables(a.lpVarConstList);
}

// One whole column of a bifurcation sweep: sets the swept constant to the column's
// parameter, restarts from start point 0, discards dwUF steps and calls
// deliver(k, y) with coordinate wCoor1 after each of the next dwNumPoints steps.
template <class Deliver>
void BifuColumn(uint16_t wAttr, const ViewState& v, uint16_t kpix, Deliver&& deliver) {
  BifuColumnSteps(wAttr, v, kpix, 0, uint64_t(v.dwUF) + v.dwNumPoints, deliver);
}

// The scaling pre-run: ResetOrbits, then `steps` steps of every orbit, delivered as
// deliver(step, orbit, point) in run order. dwActPoint is not touched.
template <class Deliver>
void ScalingPreRun(uint16_t wAttr, uint32_t steps, Deliver&& deliver) {
  attraktor& a = Attractor[wAttr];
  ResetOrbits(wAttr);
  const int orbits = OrbitCount(a);
  Stepper& st = EngineStepper(wAttr);
  const double dt = dIteration;
  for (uint32_t k = 0; k < steps; ++k)
    for (int s = 0; s < orbits; ++s) {
      double* p = a.dPoint + s * kCoords;
      st.Step(p, dt);
      deliver(k, uint16_t(s), static_cast<const double*>(p));
    }
  if (a.lpVarConstList && steps > 0) st.StoreVariables(a.lpVarConstList);
}
