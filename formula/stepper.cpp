/*
 * Advances points under a set of formulas, as an iterated map or as a flow by Euler, RK4 or
 * dopri5, for one point or a row of lanes. Load comes first and picks the path: machine code, the
 * compiled program, or COMPUTE on the trees. The Run methods dispatch on that path, and a step the
 * machine code leaves undone is finished by StepSlow. Live variables sit in regs_, or in cells_ on
 * the reference path, with per-lane copies in laneRegs_ that lanesStale_ marks for refreshing.
 * Cached dopri5 orbits are tied to their field by epoch_.
 */
#include "formula/stepper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "formula/jit.h"
#include "formula/samebits.h"

using compiled::Instr;
using compiled::Op;

// Only the exact value "1" turns machine code off; "0" or an unset variable leaves it on. Load
// asks when it recompiles, so a later change does not affect code already generated.
bool JitAvailable() {
  if (!jit::Built()) return false;
  const char* off = std::getenv("TARVOL_NO_JIT");
  return !(off && std::strcmp(off, "1") == 0);
}

namespace {
// Orbits in flight at once: a view's eight, a lane form's sixteen, with room.
constexpr size_t kContinuations = 32;
// The lane key of a run that has no cell varying by lane. It is compared with the raw bits BitsOf
// takes from lane values.
constexpr uint64_t kNoLane = 0x7FF8DEADBEEF0001ull;

uint64_t BitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
}  // namespace

Stepper::Stepper() = default;
Stepper::~Stepper() = default;

// Reuses the program and machine code if nothing they were built from has changed. The comparison
// has to come before the assignments, because it reads the settings of the previous Load.
void Stepper::Load(const StepSource& s, StepPath limit, bool laneCode) {
  const int count = s.count < 1 ? 0 : s.count > compiled::kMaxFormulas ? compiled::kMaxFormulas
                                                                        : s.count;
  // A map ignores the integrator, so it is pinned to one value; otherwise changing it would force
  // a needless recompilation.
  const Integrator method = s.flow ? s.integrator : Integrator::kEuler;
  bool same = limit == limit_ && laneCode == laneCode_ && count == count_ && s.flow == flow_ && compiledOk_ &&
              method == method_ && std::memcmp(s.letters, letters_, sizeof letters_) == 0 &&
              program_.Matches(s.trees, count, s.list);
  // A dopri5 orbit goes on only over the same field: the same formulas, constants
  // and tolerance (the variables' cells are the orbit's own).
  bool sameField = same && SameBits(s.tolerance, tolerance_) && s.list;
  if (sameField)
    for (int i = 0; i < kListCells && sameField; ++i) {
      // bind_ is still the previous Load's, which is right here: same has already established
      // equal letters and an equal count.
      bool bound = false;
      for (int f = 0; f < count; ++f) bound = bound || bind_[f] == i;
      sameField = bound || SameBits(s.list[i].dValue, cells_[i].dValue);
    }
  // Cached orbits carry the epoch they were started in, so raising it makes all of them miss in
  // Continue without clearing the cache.
  if (!sameField) ++epoch_;
  count_ = count;
  flow_ = s.flow;
  limit_ = limit;
  laneCode_ = laneCode;
  method_ = method;
  tolerance_ = s.tolerance;
  std::memcpy(letters_, s.letters, sizeof letters_);
  for (int i = 0; i < compiled::kMaxFormulas; ++i) {
    trees_[i] = i < count ? s.trees[i] : nullptr;
    const unsigned char c = static_cast<unsigned char>(letters_[i]);
    // A letter gives its cell's index, 'c' giving 2. With -1 the formula is still computed, but
    // its coordinate is not bound to a cell.
    bind_[i] = i < count && c >= 'a' && c <= 'z' ? c - 'a' : -1;
  }
  if (s.list) std::memcpy(cells_, s.list, sizeof cells_);
  // With nothing to compute or no cells, compiledOk_ goes false, which also makes the next Load
  // rebuild instead of reusing.
  if (count == 0 || !s.list) {
    path_ = StepPath::kReference;
    compiledOk_ = false;
    return;
  }
  if (!same) {
    jit_.reset();
    compiledOk_ = limit != StepPath::kReference && program_.Compile(trees_, count, s.list);
    if (compiledOk_) {
      regs_.assign(size_t(program_.Registers()), 0.0);
      program_.InitRegisters(regs_.data());
      // Register r keeps its lanes side by side, lane l at r * kLanes + l.
      laneRegs_.assign(size_t(program_.Registers()) * kLanes, 0.0);
      callsOut_ = false;
      for (const Instr& in : program_.Code()) callsOut_ = callsOut_ || !compiled::Arithmetic(in.op);
      if (limit == StepPath::kJit && JitAvailable()) {
        // RK4 whole in machine code, its lanes as evaluations; dopri5 evaluations only.
        using jit::Scheme;
        const Scheme scalar = !flow_ ? Scheme::kMap
                              : method_ == Integrator::kEuler ? Scheme::kEuler
                              : method_ == Integrator::kRk4   ? Scheme::kRk4
                                                              : Scheme::kMap;
        // With a scheme that evaluates the field several times per step, the lane code is one
        // evaluation and RunLanes does the combining.
        const Scheme lanes = Schemed() ? Scheme::kMap : scalar;
        jit_ = jit::StepCode::Generate(program_, bind_, scalar, lanes, laneCode ? kLanes : 1);
      }
    }
  }
  path_ = !compiledOk_ ? StepPath::kReference : jit_ ? StepPath::kJit : StepPath::kCompiled;
  if (compiledOk_) {
    // The first kListCells registers are the list's cells. They are reloaded even when the program
    // is reused, and the lane copies are then out of date.
    for (int i = 0; i < kListCells; ++i) regs_[i] = cells_[i].dValue;
    lanesStale_ = true;
  }
}

// The path is tested first because jit_ is dereferenced next, and it is null when no code was
// generated.
jit::LaneIsa Stepper::LaneCode() const {
  return path_ == StepPath::kJit && jit_->lanes() ? jit_->laneIsa() : jit::LaneIsa::kNone;
}

double Stepper::Cell(int i) const { return compiledOk_ ? regs_[i] : cells_[i].dValue; }

// A changed constant alters the field and so retires the cached orbits; a bound variable is part
// of the orbit's point and does not.
void Stepper::SetCell(int i, double v) {
  if (!SameBits(cells_[i].dValue, v)) {
    bool bound = false;
    for (int f = 0; f < count_; ++f) bound = bound || bind_[f] == i;
    if (!bound) ++epoch_;
  }
  cells_[i].dValue = v;
  if (!compiledOk_) return;
  regs_[i] = v;
  // Lane copies that are current are patched here, sparing a full broadcast. Stale ones will pick
  // the value up from regs_ in BroadcastLanes.
  if (!lanesStale_)
    for (int l = 0; l < kLanes; ++l) laneRegs_[size_t(i) * kLanes + l] = v;
}

// After a run the bound cells hold the point before the last step, not the point the run returned.
// Cells bound to no formula are left alone in list.
void Stepper::StoreVariables(value* list) const {
  for (int i = 0; i < count_; ++i)
    if (bind_[i] >= 0) list[bind_[i]].dValue = Cell(bind_[i]);
}

// All formulas see the old point: next is complete before point changes. With x = y and y = x as a
// map, (1, 2) becomes (2, 1), not (2, 2).
void Stepper::StepReference(double* point, double dt) {
  for (int i = 0; i < count_; ++i)
    if (bind_[i] >= 0) cells_[bind_[i]].dValue = point[i];
  double next[compiled::kMaxFormulas];
  for (int i = 0; i < count_; ++i) {
    const node* t = trees_[i];
    next[i] = t ? COMPUTE(const_cast<node*>(t), t[0].wRight, cells_)
                : std::numeric_limits<double>::quiet_NaN();
  }
  if (flow_) {
    for (int i = 0; i < count_; ++i) point[i] = point[i] + dt * next[i];
  } else {
    for (int i = 0; i < count_; ++i) point[i] = next[i];
  }
}

void Stepper::Step(double* point, double dt) { Run(point, dt, 1); }

// Puts the variables where Cell will read them, which depends on whether a program was compiled.
void Stepper::BindCells(const double* point) {
  for (int i = 0; i < count_; ++i)
    if (bind_[i] >= 0) {
      if (compiledOk_)
        regs_[size_t(bind_[i])] = point[i];
      else
        cells_[bind_[i]].dValue = point[i];
    }
}

// One evaluation without machine code. In the compiled case a single map step serves, as it
// replaces the point by the formulas' values; out must not overlap x.
void Stepper::EvaluateSlow(const double* x, double* out) {
  if (!compiledOk_) {
    for (int i = 0; i < count_; ++i)
      if (bind_[i] >= 0) cells_[bind_[i]].dValue = x[i];
    for (int i = 0; i < count_; ++i) {
      const node* t = trees_[i];
      out[i] = t ? COMPUTE(const_cast<node*>(t), t[0].wRight, cells_)
                 : std::numeric_limits<double>::quiet_NaN();
    }
    return;
  }
  std::memcpy(out, x, sizeof(double) * size_t(count_));
  program_.Steps(regs_.data(), out, bind_, false, 0.0, 1, nullptr, 0);
}

// Machine code is usable here only where it was generated as a map. For Euler and RK4 it takes a
// whole step, so those flows evaluate through EvaluateSlow.
void Stepper::Evaluate(const double* x, double* out) {
  if (count_ == 0) return;
  if (path_ == StepPath::kJit && (!flow_ || method_ == Integrator::kDopri5)) {
    // The map's code: one step is one evaluation. (A loop: a library call for a
    // few doubles costs more than the copy.)
    for (int i = 0; i < count_; ++i) out[i] = x[i];
    // The code returns the number of steps left undone; anything but 0 means this evaluation is
    // repeated from x, which is still intact.
    if (jit_->step()(out, regs_.data(), 0.0, 1, nullptr, 0) == 0) return;
  }
  EvaluateSlow(x, out);
}

// One step without the machine code for whole steps, used on the slower paths and for a step that
// code gave up.
void Stepper::StepSlow(double* point, double dt) {
  if (!Schemed()) {
    if (compiledOk_)
      program_.Steps(regs_.data(), point, bind_, flow_, dt, 1, nullptr, 0);
    else
      StepReference(point, dt);
    return;
  }
  // RK4 (dopri5 never comes here): the cells as Euler leaves them, the point before.
  double before[compiled::kMaxFormulas];
  std::memcpy(before, point, sizeof(double) * size_t(count_));
  auto field = [this](const double* x, double* f) { EvaluateSlow(x, f); };
  integrate::Rk4Step<compiled::kMaxFormulas>(field, point, count_, dt);
  // The stages of RK4 leave their trial points in the cells, so the starting point is put back.
  BindCells(before);
}

void Stepper::RunJit(double* point, double dt, uint64_t steps, double* record, int coord) {
  // The code keeps the bound cells in registers; the last binding is the point
  // before the last step, which the caller's StoreVariables may want. A step the
  // code leaves (a square only Pow gives) is the compiled program's.
  while (steps > 0) {
    // With steps = 10 and left = 4, six steps are done and recorded. StepSlow takes the seventh
    // from the point reached, and the loop resumes with three.
    const uint64_t left = jit_->step()(point, regs_.data(), dt, steps, record, uint64_t(coord));
    if (left == 0) return;
    if (record) record += steps - left;
    StepSlow(point, dt);
    if (record) *record++ = point[coord];
    steps = left - 1;
  }
}

// Finds the orbit that was left at exactly this point, with the same dt, field and lane value, or
// starts one in an unused or least recently used slot. The match is on bits, so a point altered
// between calls begins a new orbit. RunDopri fills in key and stamp once its run is over.
FlowState& Stepper::Continue(const double* point, double dt, uint64_t laneKey) {
  if (continuations_.size() != kContinuations) continuations_.assign(kContinuations, {});
  FlowState* oldest = &continuations_[0];
  for (FlowState& c : continuations_) {
    if (c.used && c.epoch == epoch_ && c.laneKey == laneKey && SameBits(c.dt, dt)) {
      bool hit = true;
      for (int i = 0; i < count_ && hit; ++i) hit = SameBits(c.key[i], point[i]);
      if (hit) return c;
    }
    if (!c.used || c.stamp < oldest->stamp) oldest = &c;
  }
  FlowState& c = *oldest;
  c.used = true;
  c.epoch = epoch_;
  c.laneKey = laneKey;
  c.dt = dt;
  c.orbit.Start(point, count_);
  return c;
}

// Continues an orbit from the caller's own state or from the cache, so that splitting a run over
// several calls does not restart the integrator each time.
void Stepper::RunDopri(double* point, double dt, uint64_t steps, double* record, int coord,
                       uint64_t laneKey, FlowState* own) {
  // Without a step, before would stay unset and still be written to the cells below.
  if (steps == 0) return;
  if (own) {
    // The caller's own orbit: it goes on when handed back where it was left.
    bool hit = own->used && SameBits(own->dt, dt);
    // Only dt and the last point are compared for a caller's own state; neither epoch_ nor laneKey
    // takes part.
    for (int i = 0; i < count_ && hit; ++i) hit = SameBits(own->key[i], point[i]);
    if (!hit) {
      own->used = true;
      own->dt = dt;
      own->orbit.Start(point, count_);
    }
  }
  FlowState& c = own ? *own : Continue(point, dt, laneKey);
  // Evaluate's work without its tests, which hold for the whole run.
  const jit::StepFn code = path_ == StepPath::kJit ? jit_->step() : nullptr;
  auto field = [this, code](const double* x, double* f) {
    if (code) {
      for (int i = 0; i < count_; ++i) f[i] = x[i];
      // A nonzero return means the code left the evaluation undone, and the slow path redoes it
      // from x.
      if (code(f, regs_.data(), 0.0, 1, nullptr, 0) == 0) return;
    }
    EvaluateSlow(x, f);
  };
  double before[compiled::kMaxFormulas];
  // The loops unrolled for the common sizes (the same operations either way).
  auto run = [&](auto k) {
    for (uint64_t j = 0; j < steps; ++j) {
      for (int i = 0; i < count_; ++i) before[i] = point[i];
      c.orbit.template Output<decltype(k)::value>(field, dt, tolerance_, point);
      if (record) record[j] = point[coord];
    }
  };
  switch (count_) {
    case 2: run(std::integral_constant<int, 2>()); break;
    case 3: run(std::integral_constant<int, 3>()); break;
    case 4: run(std::integral_constant<int, 4>()); break;
    default: run(std::integral_constant<int, 0>()); break;
  }
  // The integrator's evaluations leave other points in the cells; this restores the point before
  // the last output, as on the other paths.
  BindCells(before);
  // The point handed out becomes the key, so the next call goes on only if it brings back these
  // same bits.
  std::memcpy(c.key, point, sizeof(double) * size_t(count_));
  c.stamp = ++clock_;
}

void Stepper::Run(double* point, double dt, uint64_t steps, double* record, int coord) {
  if (count_ == 0) return;
  // This test has to precede the one for machine code: under dopri5 that code evaluates the field
  // and does not take a step.
  if (flow_ && method_ == Integrator::kDopri5) {
    RunDopri(point, dt, steps, record, coord, kNoLane, nullptr);
    return;
  }
  if (path_ == StepPath::kJit) {
    RunJit(point, dt, steps, record, coord);
    return;
  }
  if (path_ == StepPath::kCompiled && !Schemed()) {
    program_.Steps(regs_.data(), point, bind_, flow_, dt, steps, record, coord);
    return;
  }
  // What remains is RK4 on the compiled program and everything on the reference path, both one
  // step at a time.
  for (uint64_t k = 0; k < steps; ++k) {
    StepSlow(point, dt);
    if (record) record[k] = point[coord];
  }
}

// Records the whole point after each step, count_ doubles per step, so record must hold steps *
// count_ and may not be null.
void Stepper::RunPoints(double* point, double dt, uint64_t steps, double* record) {
  if (count_ == 0) return;
  const size_t n = size_t(count_);
  if (path_ == StepPath::kJit && !(flow_ && method_ == Integrator::kDopri5)) {
    while (steps > 0) {
      const uint64_t left =
          jit_->step()(point, regs_.data(), dt, steps, record, jit::kRecordPoint);
      if (left == 0) return;
      // For three formulas, steps = 10 and left = 4, the code has written six points, and record
      // moves on by 18 doubles.
      record += (steps - left) * n;
      StepSlow(point, dt);
      std::memcpy(record, point, n * sizeof(double));
      record += n;
      steps = left - 1;
    }
    return;
  }
  for (uint64_t k = 0; k < steps; ++k) {
    // Dopri5 survives this cutting into single steps because each call finds its orbit again
    // through the key the last one stored.
    Run(point, dt, 1);
    std::memcpy(record + k * n, point, n * sizeof(double));
  }
}

namespace {

// Steps per pass in LanesByPoint, which bounds its stack buffer whatever the length of the run.
constexpr uint64_t kLaneChunk = 256;

// Two lanes in one SSE2 register: each element takes exactly the scalar
// operation, written out because the compiler leaves the lane loops scalar.
using Pair = double __attribute__((vector_size(16)));
// The loops below advance by two, so an odd lane count would run past the row. The lane functions
// must work on the same number of lanes.
static_assert(kLanes % 2 == 0 && kLanes == fn::kLanes);
// Copying through memcpy lets p have the alignment of a plain double; a Pair access would need 16
// bytes.
inline Pair Get(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Put(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// One instruction over every lane; the loops are what the compiler vectorizes.
void RunLaneProgram(const compiled::Program& p, double* R) {
  for (const Instr& in : p.Code()) {
    // A temporary is written once: the destination never overlaps an operand.
    const double* a = R + size_t(in.a) * kLanes;
    const double* b = R + size_t(in.b) * kLanes;
    double* __restrict d = R + size_t(in.dst) * kLanes;
    switch (in.op) {
      case Op::kAdd: for (int l = 0; l < kLanes; l += 2) Put(d + l, Get(a + l) + Get(b + l)); break;
      case Op::kSub: for (int l = 0; l < kLanes; l += 2) Put(d + l, Get(a + l) - Get(b + l)); break;
      case Op::kMul: for (int l = 0; l < kLanes; l += 2) Put(d + l, Get(a + l) * Get(b + l)); break;
      case Op::kDiv: for (int l = 0; l < kLanes; l += 2) Put(d + l, Get(a + l) / Get(b + l)); break;
      case Op::kNeg: for (int l = 0; l < kLanes; l += 2) Put(d + l, -Get(a + l)); break;
      case Op::kSquare: {
        bool safe[kLanes];
        bool all = true;
        for (int l = 0; l < kLanes; ++l) {
          d[l] = a[l] * a[l];
          safe[l] = compiled::detail::SquareIsSafe(a[l], d[l]);
        }
        // The plain products stand for the safe lanes. If only lane 5 fails the test, only d[5] is
        // computed again by the slow form.
        for (int l = 0; l < kLanes; ++l) all = all && safe[l];
        if (!all)
          for (int l = 0; l < kLanes; ++l)
            if (!safe[l]) d[l] = compiled::detail::SquareSlow(a[l]);
        break;
      }
      case Op::kCall1: in.f->lanesUnary(a, d); break;
      case Op::kCall2: in.f->lanesBinary(a, b, d); break;
      default:
        // Other operations go lane by lane through Apply, which also gets the instruction's own
        // integer n.
        for (int l = 0; l < kLanes; ++l) d[l] = compiled::Apply(in.op, a[l], b[l], in.n);
        break;
    }
  }
}

}  // namespace

// Coordinate i of lane l is at points[i * kLanes + l], and each recorded step is one row of kLanes
// values. With laneCell >= 0 that cell takes laneValues[l] in lane l for the duration of the call.
void Stepper::RunLanes(double* points, double dt, uint64_t steps, double* record, int coord,
                       int laneCell, const double* laneValues) {
  if (count_ == 0) return;
  const bool dopri = flow_ && method_ == Integrator::kDopri5;
  // Machine code without a lane form still loses to the scalar path when the program calls out. A
  // purely arithmetic program goes on to RunLaneProgram instead.
  if (!compiledOk_ || dopri || (path_ == StepPath::kJit && !jit_->lanes() && callsOut_)) {
    LanesByPoint(nullptr, points, dt, steps, record, coord, laneCell, laneValues);
    return;
  }
  double* R = laneRegs_.data();
  // The broadcast comes before the lane values are set, since it overwrites every register,
  // laneCell's included.
  BroadcastLanes();
  if (laneCell >= 0)
    for (int l = 0; l < kLanes; ++l) R[size_t(laneCell) * kLanes + l] = laneValues[l];
  if (Schemed()) {
    // RK4 over the lanes' evaluations, each element the scalar operations.
    auto field = [&](const double* x, double* f) {
      if (path_ == StepPath::kJit && jit_->lanes()) {
        std::memcpy(f, x, sizeof(double) * size_t(count_) * kLanes);
        jit_->lanes()(f, R, 0.0, 1, nullptr, 0);
        return;
      }
      for (int i = 0; i < count_; ++i)
        if (bind_[i] >= 0)
          std::memcpy(R + size_t(bind_[i]) * kLanes, x + i * kLanes, sizeof(double) * kLanes);
      RunLaneProgram(program_, R);
      for (int i = 0; i < count_; ++i)
        std::memcpy(f + i * kLanes, R + size_t(program_.Result(i)) * kLanes,
                    sizeof(double) * kLanes);
    };
    for (uint64_t k = 0; k < steps; ++k) {
      // All lanes are integrated as one system of count_ * kLanes coordinates: three formulas on
      // 16 lanes make 48. This works because RK4 combines its stages element by element.
      integrate::Rk4Step<compiled::kMaxFormulas * kLanes>(field, points, count_ * kLanes, dt);
      if (record) std::memcpy(record + k * kLanes, points + coord * kLanes, sizeof(double) * kLanes);
    }
  } else if (path_ == StepPath::kJit && jit_->lanes()) {
    jit_->lanes()(points, R, dt, steps, record, uint64_t(coord));
  } else {
    for (uint64_t k = 0; k < steps; ++k) {
      for (int i = 0; i < count_; ++i)
        if (bind_[i] >= 0)
          std::memcpy(R + size_t(bind_[i]) * kLanes, points + i * kLanes, sizeof(double) * kLanes);
      RunLaneProgram(program_, R);
      // Results come from R, which has its own copy of the old point, so storing one coordinate
      // cannot disturb the next.
      for (int i = 0; i < count_; ++i) {
        const double* v = R + size_t(program_.Result(i)) * kLanes;
        double* __restrict p = points + i * kLanes;
        if (flow_) {
          const Pair step = {dt, dt};
          for (int l = 0; l < kLanes; l += 2) Put(p + l, Get(p + l) + step * Get(v + l));
        } else {
          std::memcpy(p, v, sizeof(double) * kLanes);
        }
      }
      if (record) std::memcpy(record + k * kLanes, points + coord * kLanes, sizeof(double) * kLanes);
    }
  }
  // lanesStale_ stays false after the run, so the cell's common value has to be put back here or
  // the next run would see the lane values.
  if (laneCell >= 0)
    for (int l = 0; l < kLanes; ++l) R[size_t(laneCell) * kLanes + l] = regs_[laneCell];
}

// Constants and folded values must be present in every lane before lane code or RunLaneProgram
// reads them. Afterwards SetCell keeps the copies current until the next Load.
void Stepper::BroadcastLanes() {
  if (!lanesStale_) return;
  // Lanes read cells and folded values broadcast; temporaries are their own.
  double* R = laneRegs_.data();
  for (int r = 0; r < program_.Registers(); ++r)
    for (int l = 0; l < kLanes; ++l) R[size_t(r) * kLanes + l] = regs_[size_t(r)];
  lanesStale_ = false;
}

// Each step fills count_ rows of kLanes doubles in record, in the layout of points.
void Stepper::RunLanesPoints(double* points, double dt, uint64_t steps, double* record) {
  if (count_ == 0) return;
  const size_t row = sizeof(double) * kLanes;
  if (path_ == StepPath::kJit && jit_->lanes() && !Schemed()) {
    BroadcastLanes();
    jit_->lanes()(points, laneRegs_.data(), dt, steps, record, jit::kRecordPoint);
    return;
  }
  // Under dopri5 the lanes take turns in the continuation cache, one step each. Its 32 slots
  // exceed the 16 lanes, so a lane's orbit is still there when its turn comes again.
  for (uint64_t k = 0; k < steps; ++k) {
    RunLanes(points, dt, 1, nullptr, 0);
    std::memcpy(record + k * size_t(count_) * kLanes, points, row * size_t(count_));
  }
}

// Takes each lane through the whole run before the next, gathering its point into p and scattering
// the results back.
void Stepper::LanesByPoint(FlowState* states, double* points, double dt, uint64_t steps,
                           double* record, int coord, int laneCell, const double* laneValues) {
  // Lane by lane on the scalar path: COMPUTE on the state's own cells, machine
  // code whose math calls do not vectorize, or dopri5's steps of their own.
  const bool dopri = flow_ && method_ == Integrator::kDopri5;
  // coord may name a row beyond the formulas: with two formulas and coord = 3, four rows are read
  // so that the record has a value. Only count_ rows are written back.
  const int rows = std::max(count_, std::min(coord + 1, compiled::kMaxFormulas));
  // The cell is changed directly and not through SetCell, so the epoch stays as it is and orbits
  // of earlier calls can still be found.
  double* cell = laneCell < 0 ? nullptr : compiledOk_ ? &regs_[size_t(laneCell)]
                                                      : &cells_[laneCell].dValue;
  const double saved = cell ? *cell : 0.0;
  for (int l = 0; l < kLanes; ++l) {
    if (cell) *cell = laneValues[l];
    // Because the epoch does not show the lane's value, the key must; otherwise lanes at the same
    // point could take up each other's orbits.
    const uint64_t laneKey = cell ? BitsOf(laneValues[l]) : kNoLane;
    double p[compiled::kMaxFormulas];
    for (int i = 0; i < rows; ++i) p[i] = points[i * kLanes + l];
    for (uint64_t k = 0; k < steps; k += kLaneChunk) {
      // A run of 600 steps goes in pieces of 256, 256 and 88. Dopri5 resumes its orbit at each
      // seam because p is passed on unchanged.
      const uint64_t m = steps - k < kLaneChunk ? steps - k : kLaneChunk;
      double chunk[kLaneChunk];
      if (dopri)
        RunDopri(p, dt, m, record ? chunk : nullptr, coord, laneKey, states ? states + l : nullptr);
      else
        Run(p, dt, m, record ? chunk : nullptr, coord);
      if (record)
        for (uint64_t j = 0; j < m; ++j) record[(k + j) * kLanes + l] = chunk[j];
    }
    for (int i = 0; i < count_; ++i) points[i * kLanes + l] = p[i];
  }
  // Later calls expect the common value in this cell, not the last lane's.
  if (cell) *cell = saved;
}

// The state matters only for dopri5. The other methods need nothing beyond the point and leave it
// untouched.
void Stepper::Run(FlowState& state, double* point, double dt, uint64_t steps, double* record,
                  int coord) {
  if (count_ == 0) return;
  if (flow_ && method_ == Integrator::kDopri5)
    RunDopri(point, dt, steps, record, coord, kNoLane, &state);
  else
    Run(point, dt, steps, record, coord);
}

// For dopri5, states has one entry per lane, each going on with its own orbit; null falls back on
// the shared cache. Other methods ignore it.
void Stepper::RunLanes(FlowState* states, double* points, double dt, uint64_t steps,
                       double* record, int coord, int laneCell, const double* laneValues) {
  if (count_ == 0) return;
  if (flow_ && method_ == Integrator::kDopri5)
    LanesByPoint(states, points, dt, steps, record, coord, laneCell, laneValues);
  else
    RunLanes(points, dt, steps, record, coord, laneCell, laneValues);
}
