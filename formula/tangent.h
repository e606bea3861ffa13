// Exact derivatives of an attractor's formulas, by forward mode: the compiled
// program (formula/compiled.h) run on dual numbers, each register a value and its
// derivatives along up to kMaxDirections directions at once, through every
// operation and every function of the table with the rules of
// formula/derivatives.h (substitute values included).
//
// The values are the compiled program's own bits, so an orbit stepped here is the
// orbit the views draw. What it gives:
//
//   TangentProgram::Evaluate   the formulas' values f(x) and their derivatives
//                              along given directions of the coordinates and of
//                              one constant (a Jacobian-vector product);
//   TangentProgram::Jacobian   the whole matrix d f_i / d x_j;
//   TangentProgram::StepTangents  one whole step of a point and tangent vectors
//                              riding along (what Lyapunov exponents need), in one
//                              call of machine code where there is some;
//   StepJacobian               one whole step of the attractor (a map, or a flow
//                              by its integrator) and its derivatives with respect
//                              to the start point and to one constant: what a
//                              Newton search for periodic orbits needs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formula/compiled.h"
#include "formula/integrator.h"
#include "formula/stepper.h"
#include "formula/tangentrules.h"

inline constexpr int kMaxDirections = compiled::kMaxFormulas + 1;  // n coordinates and a constant

class TangentProgram {
 public:
  // Compiles the source's formulas and takes its list's current values. False (and
  // every derivative NaN) when they do not compile: a tree COMPUTE cannot finish.
  bool Load(const StepSource& s);
  bool Loaded() const { return ok_; }
  int Count() const { return n_; }
  bool Flow() const { return flow_; }
  // The state's own copy of list cell i (0..127): a constant to change.
  double Cell(int i) const { return v_[size_t(i)]; }
  void SetCell(int i, double v) { v_[size_t(i)] = v; }

  // f[i] = formula i at the coordinates x (Count() of them), and its derivatives
  // along m directions (1..kMaxDirections): in direction k the coordinates move by
  // dx[k * n + i] and, when seedCell is a list cell (-1: none), that cell by
  // seedTangent[k]; df[k * n + i] = the derivative of f[i] along direction k.
  void Evaluate(const double* x, const double* dx, int m, double* f, double* df,
                int seedCell = -1, const double* seedTangent = nullptr);
  // jac[i * n + j] = d f_i / d x_j at x, and f.
  void Jacobian(const double* x, double* f, double* jac);

  // Readies StepTangents for `scheme` with m tangent vectors (1..kMaxDirections),
  // list cell seedCell (-1: none) moving by 1 along the last of them: machine code
  // (formula/jit.h) when limit allows it and there is a JIT, else the dual
  // numbers. False when the program did not load or m is out of range.
  bool PrepareSteps(jit::Scheme scheme, int m, StepPath limit = StepPath::kJit,
                    int seedCell = -1);
  // Whether StepTangents is ready for these.
  bool PreparedFor(jit::Scheme scheme, int m, int seedCell) const {
    return stepDirections_ == m && scheme_ == scheme && seedCell_ == seedCell;
  }
  bool StepsInMachineCode() const { return code_ != nullptr; }
  // One whole step of x (Count() coordinates) and the m tangent vectors q[k * n + i],
  // in place: a map x := f(x), q := J q; Euler x + dt f, q + dt J q; RK4 one
  // integrate::Rk4Step of x with q riding along (the variational equation q' = J q).
  // Every path gives the bits of Evaluate's dual numbers. The bound cells are
  // left unspecified.
  void StepTangents(double* x, double* q, double dt) {
    if (code_ && code_->step()(x, q, v_.data(), dt) == 0) return;
    StepDual(x, q, dt);
  }

 private:
  void StepDual(double* x, double* q, double dt);  // StepTangents on the dual numbers

  compiled::Program program_;
  bool ok_ = false, flow_ = false;
  int n_ = 0;
  int bind_[compiled::kMaxFormulas] = {};
  std::vector<double> v_;  // values: cells, folded values, temporaries
  std::vector<double> t_;  // tangents: register r's at [r * kMaxDirections + k]
  std::vector<tangent::Rule> rules_;  // one per instruction
  jit::Scheme scheme_ = jit::Scheme::kMap;
  int stepDirections_ = 0, seedCell_ = -1;
  std::unique_ptr<jit::TangentCode> code_;
};

// One step of the attractor from x: next = the point after it, jac[i * n + j] =
// d next_i / d x_j, and when constCell is a list cell (-1: none), dconst[i] =
// d next_i / d (cell). A map's step is its formulas; a flow's is dt by the source's
// integrator: Euler and RK4 differentiated operation by operation (by StepTangents,
// prepared here unless prepared for the same), dopri5 by its variational equation
// over the output step from a fresh start (its steps set by the orbit's error
// alone). False when the program did not load.
bool StepJacobian(TangentProgram& p, Integrator method, double dt, double tolerance,
                  const double* x, double* next, double* jac, int constCell = -1,
                  double* dconst = nullptr);
