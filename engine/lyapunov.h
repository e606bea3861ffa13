// Lyapunov exponents of an orbit: how fast nearby orbits part (positive) or close
// in (negative), one exponent per coordinate, in natural logarithms.
//
// The tangent map is exact: the formulas' derivatives by forward mode
// (formula/tangent.h), through every function and substitute value by the rules of
// formula/derivatives.h, on the compiled step whose values are the views' bits, so
// the orbit is the very orbit the views draw. A map's step and a flow's Euler or
// RK4 step of the orbit with all its vectors is one call of machine code
// (TangentProgram::StepTangents), the dual numbers' bits. The tangent vectors
// are re-orthonormalised by modified Gram-Schmidt after every step; the logarithms
// of their stretch factors, summed, give the exponents. A flow's Euler step
// x + dt f(x) has the tangent q + dt J(x) q. Under RK4 and
// dopri5 the tangent vectors ride along as the variational equation q' = J(x) q,
// integrated by the same scheme with the orbit (dopri5: the orbit's error alone
// sets the steps, so the orbit is the one the views draw), and they are made
// orthonormal after every step (dopri5: every internal step). A flow's exponents
// are per unit time; a map's are per step.
#pragma once

#include <atomic>
#include <memory>
#include <cstdint>
#include <functional>
#include <vector>

#include "formula/formel.h"
#include "formula/integrator.h"
#include "formula/stepper.h"
#include "formula/tangent.h"

// A step whose trees and list are copies of its own, for a worker that must not
// read the attractor's while the user edits it.
class OwnedStep {
 public:
  explicit OwnedStep(const StepSource& s);
  OwnedStep(const OwnedStep&) = delete;
  OwnedStep& operator=(const OwnedStep&) = delete;
  const StepSource& Source() const { return source_; }

 private:
  StepSource source_;
  node trees_[compiled::kMaxFormulas][kNodeCells] = {};
  value list_[kListCells] = {};
};

// An orbit with `vectors` tangent vectors riding along.
class TangentOrbit {
 public:
  // The step of s, advanced with step size dt (flows). vectors: 1 (the largest
  // exponent only) to s.count (the whole spectrum). `limit` caps the evaluation
  // path (every path gives the same bits; machine code pays off on long runs).
  void Load(const StepSource& s, double dt, int vectors, StepPath limit = StepPath::kJit);
  int Count() const { return n_; }
  // Sets list cell i (0..127) of the step's own copy: a constant swept by a map.
  void SetCell(int i, double v) {
    stepper_.SetCell(i, v);
    tangent_.SetCell(i, v);
  }

  // The orbit at point (Count() coordinates), the tangent vectors the first unit
  // vectors, the sums cleared.
  void Start(const double* point);
  // `steps` steps of the orbit alone. False when a coordinate leaves the finite
  // numbers; Failed() tells at which step.
  bool Transient(uint64_t steps);
  // One step of the orbit and its tangent vectors. False when the orbit or a
  // tangent vector leaves the finite numbers.
  bool Step();
  // All steps taken since Start.
  uint64_t Taken() const { return taken_; }
  // The step (counted from 1 since Start) at which the orbit (or, with
  // tangentFailed, its tangent) left the finite numbers; 0 while it has not.
  uint64_t Failed() const { return failed_; }
  bool TangentFailed() const { return tangentFailed_; }
  const double* Point() const { return x_; }

  // The exponents so far, in the order of the vectors (largest first up to the
  // estimate's noise): per step, or per unit time for a flow. -infinity where a
  // vector was mapped to zero (a superstable point).
  std::vector<double> Exponents() const;
  // What they are made of: each vector's summed logarithm of its stretches, and
  // the steps (maps) or the time (flows) they were summed over.
  std::vector<double> LogSums() const;
  double Measured() const;

 private:
  template <int n>
  void Evaluate(const double* at, double* out);  // F(at), or f(at) for a flow
  // A map's step, or a flow's Euler or RK4 step, with its vectors; N and V: the
  // coordinates and the vectors when known (0: n_, vectors_).
  template <int N, int V>
  bool StepVectors();
  // The orbit and its vectors as one system: x, then vector k at n + k n.
  void Field(const double* y, double* out);
  void TangentOf(const double* x, const double* q, double* out);  // J(x) q
  bool StepDopri();     // a dopri5 step of the orbit and its vectors
  bool AdvanceScheme(); // an RK4 or dopri5 step of the orbit alone
  // Vector k (at q) against vectors 0..k-1 (rows of `basis`, n apart), then
  // normalised; its stretch, times unit, summed. False when it is not finite.
  template <int N>
  bool Renormalise(double* q, const double* basis, int k, double unit);
  // A vector mapped to zero: the unit vector farthest from the others instead.
  void Replace(double* q, const double* basis, int k);
  void Accumulate(int k, double stretch);  // vector k stretched by this
  // The point moves to f (a map) or by dt f (a flow); false, and the orbit
  // failed at this step, when it leaves the finite numbers.
  bool Advance(const double* f, int n);

  Stepper stepper_;  // the formulas as a map: a flow's gives its derivatives
  TangentProgram tangent_;  // the same with their exact derivatives
  int n_ = 0, vectors_ = 0;
  bool flow_ = false;
  double dt_ = 0.1;
  Integrator method_ = Integrator::kEuler;  // a flow's
  double tolerance_ = kDefaultTolerance;
  // dopri5: the orbit's internal state (its vectors beyond n_ once measuring);
  // the time measured so far.
  static constexpr int kSystem = compiled::kMaxFormulas * (compiled::kMaxFormulas + 1);
  std::unique_ptr<integrate::Dopri5<kSystem>> dopri_;
  double measuredTime_ = 0;
  double x_[compiled::kMaxFormulas] = {};
  double q_[compiled::kMaxFormulas * compiled::kMaxFormulas] = {};  // vector k at k n_
  // The product of each vector's stretches, kept as mantissa times 2^exponent:
  // a logarithm per vector and step would cost more than the step.
  double mantissa_[compiled::kMaxFormulas] = {};
  int64_t exponent_[compiled::kMaxFormulas] = {};
  bool vanished_[compiled::kMaxFormulas] = {};  // a stretch of 0: minus infinity
  uint64_t measured_ = 0, taken_ = 0, failed_ = 0;
  bool tangentFailed_ = false;
};

struct LyapunovSettings {
  uint64_t steps = 100000;    // measured steps
  uint64_t transient = 1000;  // steps first, not measured
  double dt = 0.1;            // a flow's step (dIteration)
  // The standard errors come from this many batches of the measured steps (their
  // means' spread over sqrt(batches)); fewer when there are fewer steps.
  uint32_t batches = 20;
  // Called with the running estimates (sorted, largest first) every traceEvery
  // measured steps and after the last, when both are set.
  uint64_t traceEvery = 0;
  std::function<void(uint64_t step, const std::vector<double>& exponents)> trace;
};

struct LyapunovResult {
  bool ok = false;                // false: the orbit left the finite numbers, or stopped
  bool stopped = false;           // the caller's stop flag ended it
  uint64_t failedStep = 0;        // when not ok: the step (from 1, transient included)
  bool tangentFailed = false;     // the orbit stayed finite, its tangent did not
  bool perTime = false;           // a flow: exponents per unit time
  std::vector<double> exponents;  // sorted, largest first
  // The standard error of each exponent (in that order), from batch means: the
  // spread of the batches' own estimates over sqrt(batches); NaN with fewer than
  // two batches or an exponent of minus infinity.
  std::vector<double> stderrs;
  double kaplanYorke = 0;         // NaN when the largest exponent is negative
  // A flow: the exponent nearest 0 (along the orbit, exactly 0 for the flow
  // itself) and its index; how far it is from 0 says how far to trust the rest.
  int zeroIndex = -1;
  double zeroExponent = 0;
};

// The whole spectrum of the orbit from start. `stop`, when given, is polled now
// and then; setting it ends the run (ok false, stopped true). `progress`, when
// given, follows the steps taken (transient included) now and then.
LyapunovResult LyapunovSpectrum(const StepSource& s, const double* start,
                                const LyapunovSettings& settings,
                                const std::atomic<bool>* stop = nullptr,
                                std::atomic<uint64_t>* progress = nullptr);

// The Kaplan-Yorke dimension of exponents sorted largest first: j + S_j / |l_(j+1)|,
// j the most exponents whose sum S_j is not negative; the count itself when all
// sum to zero or more; NaN when the largest is negative.
double KaplanYorke(const std::vector<double>& sorted);
