// A step state: what one engine needs to advance points of an attractor by whole
// steps, held apart from the attractor's shared list so that several engines (one
// per thread) can run at once. It takes the fastest path available: machine code
// (formula/jit.h) where the processor has it and TARVOL_NO_JIT is not set, else the
// compiled program (formula/compiled.h), else COMPUTE on a copy of the list. Every
// path gives the same bits.
//
// One step is the attractor's step: bind every formula's letter to the point's
// coordinate (later formulas win for a letter bound twice), evaluate every formula,
// then assign (a map) or add dt times the value (a flow, an Euler step).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formula/compiled.h"
#include "formula/formel.h"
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
};

class Stepper {
 public:
  Stepper();
  ~Stepper();
  Stepper(const Stepper&) = delete;
  Stepper& operator=(const Stepper&) = delete;

  // Takes the trees, the numbers and the current values of every cell of s.list.
  // Compiles again only when the trees or their numbers changed since the last
  // Load. `limit` caps the path (tests and benchmarks compare them).
  void Load(const StepSource& s, StepPath limit = StepPath::kJit);
  StepPath Path() const { return path_; }
  // The instruction set of the lane form's machine code (kNone: no machine code).
  jit::LaneIsa LaneCode() const;
  int Count() const { return count_; }

  // The step state's own copy of list cell i (0..127).
  double Cell(int i) const;
  void SetCell(int i, double v);
  // Writes the cells a step binds (the variables) back to list, as the reference
  // leaves them: the coordinates the last stepped point had before its last step.
  void StoreVariables(value* list) const;

  // One step of point (Count() coordinates) with step size dt.
  void Step(double* point, double dt);
  // `steps` steps; when record is not null, record[k] = point[coord] after step k.
  void Run(double* point, double dt, uint64_t steps, double* record = nullptr, int coord = 0);

  // The lane form: kLanes independent points, points[i * kLanes + l] coordinate i of
  // lane l (rows for Count() coordinates and for coord, which may lie beyond them), all in the state's cells but for cell `laneCell` (-1: none), which takes
  // laneValues[l] in lane l (the swept constant of a bifurcation sweep).
  // record[k * kLanes + l] = coordinate coord of lane l after step k.
  void RunLanes(double* points, double dt, uint64_t steps, double* record, int coord,
                int laneCell = -1, const double* laneValues = nullptr);

 private:
  void StepReference(double* point, double dt);
  void RunJit(double* point, double dt, uint64_t steps, double* record, int coord);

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
};

// Whether machine code is generated here: an x86-64 build with the JIT, and
// TARVOL_NO_JIT not set to 1 in the environment.
bool JitAvailable();
