// A step state: what one engine needs to advance points of an attractor by whole
// steps, held apart from the attractor's shared list so that several engines (one
// per thread) can run at once. It takes the fastest path available: machine code
// (formula/jit.h) where the processor has it and TARVOL_NO_JIT is not set, else the
// compiled program (formula/compiled.h), else COMPUTE on a copy of the list. Every
// path gives the same bits.
//
// One step is the attractor's step: bind every formula's letter to the point's
// coordinate (later formulas win for a letter bound twice), evaluate every formula,
// then assign (a map) or, for a flow, advance by dt with the source's integrator
// (formula/integrator.h): add dt times the value (Euler), an RK4 step, or the
// dopri5 point one output step on.
//
// A dopri5 orbit carries state of its own between output steps (the internal point,
// step size, dense output). The state keeps it for the last orbits it stepped, keyed
// by the point it handed back, the step and the formulas' constants: an orbit stepped
// on from the point it was left at goes on where it was, whatever the calls' sizes
// and however orbits interleave; any other point starts a fresh orbit. A caller
// whose orbits move from one step state to another (a pool's workers taking turns)
// keeps each orbit's FlowState itself and passes it along.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formula/compiled.h"
#include "formula/formel.h"
#include "formula/integrator.h"
#include "formula/jit.h"

// Points stepped at once by the lane form; lane-major arrays hold [i * kLanes + lane].
inline constexpr int kLanes = 16;

enum class StepPath : uint8_t { kReference, kCompiled, kJit };

// What a step is made of. trees[i] may be null (formula i evaluates to NaN);
// letters[i] is the letter formula i assigns, or 0 when it binds none.
struct StepSource {
  int count = 0;  // 1..10
  const node* trees[compiled::kMaxFormulas] = {};
  char letters[compiled::kMaxFormulas] = {};
  bool flow = false;
  const value* list = nullptr;
  Integrator integrator = Integrator::kEuler;  // a flow's
  double tolerance = kDefaultTolerance;        // dopri5's
};

// One orbit's integrator state between calls (dopri5's; the other integrators
// need none). Used with one field: the formulas and constants it was made on.
struct FlowState {
  bool used = false;
  uint64_t stamp = 0, epoch = 0, laneKey = 0;
  double dt = 0;
  double key[compiled::kMaxFormulas] = {};  // the point last handed back
  integrate::Dopri5<compiled::kMaxFormulas> orbit;
};

class Stepper {
 public:
  Stepper();
  ~Stepper();
  Stepper(const Stepper&) = delete;
  Stepper& operator=(const Stepper&) = delete;

  // Takes the trees, the numbers and the current values of every cell of s.list.
  // Compiles again only when the trees or their numbers changed since the last
  // Load. `limit` caps the path (tests and benchmarks compare them). Without
  // laneCode the machine code has no lane form (quicker to make, for callers that
  // step one point; the lane calls then run the scalar code lane by lane).
  void Load(const StepSource& s, StepPath limit = StepPath::kJit, bool laneCode = true);
  StepPath Path() const { return path_; }
  // The instruction set of the lane form's machine code (kNone: no machine code).
  jit::LaneIsa LaneCode() const;
  int Count() const { return count_; }
  Integrator Method() const { return method_; }

  // The step state's own copy of list cell i (0..127).
  double Cell(int i) const;
  void SetCell(int i, double v);
  // Writes the cells a step binds (the variables) back to list, as the reference
  // leaves them: the coordinates the last stepped point had before its last step.
  void StoreVariables(value* list) const;

  // One step of point (Count() coordinates) with step size dt.
  void Step(double* point, double dt);
  // The formulas' values at x (a flow's derivatives), whatever the integrator; the
  // bound cells then hold x.
  void Evaluate(const double* x, double* out);
  // `steps` steps; when record is not null, record[k] = point[coord] after step k.
  void Run(double* point, double dt, uint64_t steps, double* record = nullptr, int coord = 0);
  // `steps` steps recording the whole point after each: record[k * Count() + i] =
  // point[i] after step k (the machine code stores it from its registers).
  void RunPoints(double* point, double dt, uint64_t steps, double* record);

  // The lane form: kLanes independent points, points[i * kLanes + l] coordinate i of
  // lane l (rows for Count() coordinates and for coord, which may lie beyond them), all in the state's cells but for cell `laneCell` (-1: none), which takes
  // laneValues[l] in lane l (the swept constant of a bifurcation sweep).
  // record[k * kLanes + l] = coordinate coord of lane l after step k.
  void RunLanes(double* points, double dt, uint64_t steps, double* record, int coord,
                int laneCell = -1, const double* laneValues = nullptr);

  // RunLanes recording the whole point of every lane after each step:
  // record[(k * Count() + i) * kLanes + l] = coordinate i of lane l after step k
  // (the machine code stores it from its registers).
  void RunLanesPoints(double* points, double dt, uint64_t steps, double* record);

  // Run and RunLanes with the orbits' own states (states: one, or kLanes).
  void Run(FlowState& state, double* point, double dt, uint64_t steps, double* record = nullptr,
           int coord = 0);
  void RunLanes(FlowState* states, double* points, double dt, uint64_t steps, double* record,
                int coord, int laneCell = -1, const double* laneValues = nullptr);

 private:
  void StepReference(double* point, double dt);
  void RunJit(double* point, double dt, uint64_t steps, double* record, int coord);
  // One whole step on the reference or the compiled program, by the integrator.
  void StepSlow(double* point, double dt);
  void EvaluateSlow(const double* x, double* out);
  void BindCells(const double* point);  // the bound cells := point (the last binder wins)
  void RunDopri(double* point, double dt, uint64_t steps, double* record, int coord,
                uint64_t laneKey, FlowState* own);
  FlowState& Continue(const double* point, double dt, uint64_t laneKey);
  void LanesByPoint(FlowState* states, double* points, double dt, uint64_t steps,
                    double* record, int coord, int laneCell, const double* laneValues);
  void BroadcastLanes();  // laneRegs_ := regs_ in every lane, when stale
  bool Schemed() const { return flow_ && method_ != Integrator::kEuler; }

  StepPath path_ = StepPath::kReference;
  int count_ = 0;
  bool flow_ = false;
  char letters_[compiled::kMaxFormulas] = {};
  // The cell each formula binds (-1 none), and for each formula's letter the index
  // of the last formula binding it: the coordinate a read of that cell sees.
  int bind_[compiled::kMaxFormulas] = {};
  const node* trees_[compiled::kMaxFormulas] = {};
  bool compiledOk_ = false;
  compiled::Program program_;
  std::vector<double> regs_;       // compiled: cells, folded values, temporaries
  value cells_[kListCells] = {};  // reference: the state's own list
  std::vector<double> laneRegs_;  // lanes: regs_ x kLanes, register-major
  bool lanesStale_ = true;  // laneRegs_ not yet broadcast from regs_
  bool callsOut_ = false;   // the program calls math functions
  std::unique_ptr<jit::StepCode> jit_;
  StepPath limit_ = StepPath::kJit;
  bool laneCode_ = true;
  Integrator method_ = Integrator::kEuler;
  double tolerance_ = kDefaultTolerance;
  // dopri5's orbits in flight; epoch_ changes whenever the formulas or constants do.
  std::vector<FlowState> continuations_;
  uint64_t epoch_ = 0, clock_ = 0;
};

// Whether machine code is generated here: an x86-64 build with the JIT, and
// TARVOL_NO_JIT not set to 1 in the environment.
bool JitAvailable();
