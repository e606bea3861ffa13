// The p-fold step of an attractor with its exact derivatives: what the periodic
// orbits' Newton iterations and their continuation in a constant stand on. A map's
// step is its formulas; a flow's is one step of its integrator (the step the views
// take), so a flow's "periodic orbits" are those of that stroboscopic map.
#pragma once

#include <complex>
#include <vector>

#include "formula/tangent.h"

class CycleMap {
 public:
  // Takes the source's formulas and constants; cell (0..127, -1: none) is the
  // constant that continuation moves. False when the formulas do not compile.
  bool Load(const StepSource& s, double dt, int cell = -1);
  int Count() const { return n_; }
  int Cell() const { return cell_; }
  double Constant() const { return cell_ >= 0 ? program_.Cell(cell_) : 0; }
  void SetConstant(double v) {
    if (cell_ >= 0) program_.SetCell(cell_, v);
  }
  // Any list cell (0..127): a constant held at another value.
  void SetCell(int i, double v) { program_.SetCell(i, v); }

  // p steps from x: out = F^p(x); jac (n x n, row-major), when given, its Jacobian
  // in x (the product of the steps' Jacobians); dconst (n), when given, its
  // derivative in the constant. False when a value leaves the finite numbers.
  bool Iterate(const double* x, int p, double* out, double* jac = nullptr,
               double* dconst = nullptr);

 private:
  TangentProgram program_;
  Integrator method_ = Integrator::kEuler;
  double dt_ = 0.1, tolerance_ = kDefaultTolerance;
  int n_ = 0, cell_ = -1;
};

// The eigenvalues of a cycle's Jacobian, largest modulus first, and whether all lie
// inside the unit circle.
std::vector<std::complex<double>> Multipliers(const double* jac, int n);
bool Stable(const std::vector<std::complex<double>>& multipliers);
