/*
 * Steps a point p times while carrying the chain rule along, then judges the cycle by its
 * Jacobian's eigenvalues. Load sets the step rule, step length, tolerance and moved cell that
 * Iterate uses for each step. Iterate's jac goes to Multipliers as it is, and Stable tests what
 * comes back.
 */
#include "engine/cyclemap.h"

#include <cmath>
#include <cstring>

#include "engine/linalg.h"

bool CycleMap::Load(const StepSource& s, double dt, int cell) {
  n_ = s.count;
  cell_ = cell;
  dt_ = dt;
  method_ = s.integrator;
  tolerance_ = s.tolerance;
  return program_.Load(s);
}

// The outputs are written only after the last step, so a false return leaves them untouched, and
// out may be x itself.
bool CycleMap::Iterate(const double* x, int p, double* out, double* jac, double* dconst) {
  const int n = n_;
  constexpr int kN = compiled::kMaxFormulas;
  double cur[kN], next[kN], step[kN * kN], dc[kN];
  double total[kN * kN], totalC[kN], tmp[kN * kN], tmpC[kN];
  std::memcpy(cur, x, sizeof(double) * size_t(n));
  const bool wantJ = jac != nullptr || dconst != nullptr;
  if (wantJ) {
    std::memset(total, 0, sizeof(total));
    for (int i = 0; i < n; ++i) total[i * n + i] = 1;
    std::memset(totalC, 0, sizeof(totalC));
  }
  // The constant's column always: one step code serves the calls with and without
  // it (the other columns do not depend on it).
  const int cell = cell_;
  const bool wantC = dconst != nullptr && cell >= 0;
  for (int k = 0; k < p; ++k) {
    if (!StepJacobian(program_, method_, dt_, tolerance_, cur, next, step, cell, dc)) return false;
    for (int i = 0; i < n; ++i)
      if (!std::isfinite(next[i])) return false;
    if (wantJ) {
      // d F^(k+1) = J_k d F^k; in the constant the step's own derivative adds.
      for (int i = 0; i < n; ++i) {
        // With n = 1, a step derivative of 2 and dc of 1, totalC goes 1, then 1 + 2 * 1 = 3.
        // Without a moved cell it stays zero.
        double c = wantC ? dc[i] : 0;
        for (int j = 0; j < n; ++j) {
          double s = 0;
          for (int l = 0; l < n; ++l) s += step[i * n + l] * total[l * n + j];
          tmp[i * n + j] = s;
          c += step[i * n + j] * totalC[j];
        }
        tmpC[i] = c;
      }
      // Copied only once all rows are done, since each row reads the previous step's totals.
      std::memcpy(total, tmp, sizeof(double) * size_t(n * n));
      std::memcpy(totalC, tmpC, sizeof(double) * size_t(n));
    }
    std::memcpy(cur, next, sizeof(double) * size_t(n));
  }
  std::memcpy(out, cur, sizeof(double) * size_t(n));
  if (jac) std::memcpy(jac, total, sizeof(double) * size_t(n * n));
  if (dconst) std::memcpy(dconst, totalC, sizeof(double) * size_t(n));
  return true;
}

std::vector<std::complex<double>> Multipliers(const double* jac, int n) {
  return linalg::Eigenvalues(jac, n);
}

bool Stable(const std::vector<std::complex<double>>& multipliers) {
  if (multipliers.empty()) return false;
  // Written negated so that a NaN modulus also counts as not stable.
  for (const auto& m : multipliers)
    if (!(std::abs(m) < 1)) return false;
  return true;
}
