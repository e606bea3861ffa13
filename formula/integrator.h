// How a flow (x' = f(x)) is advanced by one output step dt:
//
//   euler   x + dt f(x), the program's step from the start and still its default;
//   rk4     the classic fourth-order Runge-Kutta step of size dt;
//   dopri5  Dormand-Prince 5(4), adaptive: its own steps keep the estimated error
//           below the tolerance (relative and absolute alike), and the point at each
//           output time t + k dt comes from its dense output (fourth order) over
//           the internal step that spans it.
//
// The schemes are written once, here, over a field `f(const double* x, double* out)`
// that evaluates the derivatives. Every evaluation path of the step (COMPUTE, the
// compiled program, machine code, lanes) gives the same bits of f, so each path
// running these templates gives the same bits of the whole step; the machine code
// that does an RK4 step itself (formula/jit.h) takes exactly the operations of
// Rk4Step in their order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

enum class Integrator : uint8_t { kEuler = 0, kRk4 = 1, kDopri5 = 2 };
inline constexpr int kIntegrators = 3;
// The default tolerance of dopri5.
inline constexpr double kDefaultTolerance = 1e-6;

// "euler", "rk4", "dopri5".
const char* IntegratorName(Integrator m);
// The integrator of a name as IntegratorName gives it; false for any other text.
bool ParseIntegrator(std::string_view name, Integrator& out);

namespace integrate {

// One RK4 step of y (n coordinates) with step dt; the operations in this order:
//   k1 = f(y), t = y + (dt*0.5) k1, k2 = f(t), t = y + (dt*0.5) k2, k3 = f(t),
//   t = y + dt k3, k4 = f(t), s = k2 + k3, s = k1 + (s + s), s = s + k4,
//   y = y + (dt/6) s.
template <int N, class Field>
inline void Rk4Step(Field& f, double* y, int n, double dt) {
  double k1[N], k2[N], k3[N], k4[N], t[N];
  const double half = dt * 0.5, sixth = dt / 6.0;
  f(y, k1);
  for (int i = 0; i < n; ++i) t[i] = y[i] + half * k1[i];
  f(t, k2);
  for (int i = 0; i < n; ++i) t[i] = y[i] + half * k2[i];
  f(t, k3);
  for (int i = 0; i < n; ++i) t[i] = y[i] + dt * k3[i];
  f(t, k4);
  for (int i = 0; i < n; ++i) {
    double s = k2[i] + k3[i];
    s = k1[i] + (s + s);
    s = s + k4[i];
    y[i] = y[i] + sixth * s;
  }
}

// Internal steps of one output step at most: a flow that needs more (stiff at a
// tight tolerance, or running away) ends as NaN rather than hold its caller (a
// view's tick steps 25 output steps of 8 orbits).
inline constexpr int kMaxInternalSteps = 10000;

// Dormand-Prince 5(4) with dense output, over N coordinates at most, the first
// `controlled` of them (all by default) deciding the step size. The orbit of a
// state is a function of its start point, dt and the tolerance alone.
// The stages read back values that the field stored one by one a moment before:
// loaded in pairs, they would wait on failed store forwarding at every stage, so
// g++ keeps these loops scalar (the same operations either way).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-tree-vectorize")
#endif
template <int N>
struct Dopri5 {
  int n = 0, controlled = 0;
  double y[N] = {};    // the internal point, at internal time `ahead` past the last output
  double k1[N] = {};   // f(y): the first stage of the next step (first same as last)
  double dense[5][N] = {};
  double h = 0;        // the next trial step (a magnitude)
  double hLast = 0;    // the last accepted step
  double ahead = 0;    // internal time past the last output time
  bool started = false;
  bool failed = false;  // gave up: every output is NaN from now on

  void Start(const double* point, int count, int control = -1) {
    n = count;
    controlled = control < 0 ? count : control;
    std::memcpy(y, point, sizeof(double) * size_t(n));
    h = hLast = ahead = 0;
    started = false;
    failed = false;
  }

  // Advances to the next output time, dt past the last (dt of either sign), and
  // writes the point there to out. False (out all NaN) once it gave up. After
  // each accepted internal step, accepted(*this) may change y and k1 (a tangent
  // orbit renormalises its vectors there).
  // K, when not 0, is n known to the compiler (its loops unrolled).
  template <int K = 0, class Field, class Accepted>
  bool Output(Field& f, double dt, double tol, double* out, Accepted&& accepted) {
    if (failed) return Fail(out);
    if (dt == 0) {
      // No time passes: the point where the last output left it.
      Interpolate<K>(0, out);
      return true;
    }
    const double tau = std::fabs(dt), dir = dt < 0 ? -1.0 : 1.0;
    if (!started) {
      for (int i = 0; i < n; ++i)
        if (!std::isfinite(y[i])) return Fail(out);
      f(y, k1);
      h = tau;
      started = true;
    }
    for (int steps = 0; ahead < tau; ++steps) {
      if (steps >= kMaxInternalSteps || !StepOnce<K>(f, tau, dir, tol)) return Fail(out);
      accepted(*this);
    }
    Interpolate<K>(tau, out);
    ahead -= tau;
    return true;
  }
  template <int K = 0, class Field>
  bool Output(Field& f, double dt, double tol, double* out) {
    return Output<K>(f, dt, tol, out, [](Dopri5&) {});
  }

 private:
  // The point at internal time `at` past the last output (within the last step;
  // before any step: the start point).
  template <int K>
  void Interpolate(double at, double* out) const {
    const int n = K ? K : this->n;
    if (hLast == 0) {
      std::memcpy(out, y, sizeof(double) * size_t(n));
      return;
    }
    const double theta = (at - (ahead - hLast)) / hLast, theta1 = 1.0 - theta;
    for (int i = 0; i < n; ++i)
      out[i] = dense[0][i] +
               theta * (dense[1][i] +
                        theta1 * (dense[2][i] + theta * (dense[3][i] + theta1 * dense[4][i])));
  }

  bool Fail(double* out) {
    failed = true;
    for (int i = 0; i < n; ++i) out[i] = std::numeric_limits<double>::quiet_NaN();
    return false;
  }

  // One accepted step (after as many rejected ones as it takes). False when the
  // step size shrinks to nothing or the state leaves the finite numbers.
  template <int K, class Field>
  bool StepOnce(Field& f, double tau, double dir, double tol) {
    const int n = K ? K : this->n;
    const int controlled = K && this->controlled == K ? K : this->controlled;
    constexpr double a21 = 1.0 / 5.0;
    constexpr double a31 = 3.0 / 40.0, a32 = 9.0 / 40.0;
    constexpr double a41 = 44.0 / 45.0, a42 = -56.0 / 15.0, a43 = 32.0 / 9.0;
    constexpr double a51 = 19372.0 / 6561.0, a52 = -25360.0 / 2187.0, a53 = 64448.0 / 6561.0,
                     a54 = -212.0 / 729.0;
    constexpr double a61 = 9017.0 / 3168.0, a62 = -355.0 / 33.0, a63 = 46732.0 / 5247.0,
                     a64 = 49.0 / 176.0, a65 = -5103.0 / 18656.0;
    constexpr double a71 = 35.0 / 384.0, a73 = 500.0 / 1113.0, a74 = 125.0 / 192.0,
                     a75 = -2187.0 / 6784.0, a76 = 11.0 / 84.0;
    constexpr double e1 = 71.0 / 57600.0, e3 = -71.0 / 16695.0, e4 = 71.0 / 1920.0,
                     e5 = -17253.0 / 339200.0, e6 = 22.0 / 525.0, e7 = -1.0 / 40.0;
    constexpr double d1 = -12715105075.0 / 11282082432.0, d3 = 87487479700.0 / 32700410799.0,
                     d4 = -10690763975.0 / 1880347072.0, d5 = 701980252875.0 / 199316789632.0,
                     d6 = -1453857185.0 / 822651844.0, d7 = 69997945.0 / 29380423.0;
    double k2[N], k3[N], k4[N], k5[N], k6[N], k7[N], t[N], y1[N];
    for (int rejects = 0;; ++rejects) {
      const double s = dir * h;
      if (!(h > 0) || !std::isfinite(h) || rejects > 200) return false;
      for (int i = 0; i < n; ++i) t[i] = y[i] + s * (a21 * k1[i]);
      f(t, k2);
      for (int i = 0; i < n; ++i) t[i] = y[i] + s * (a31 * k1[i] + a32 * k2[i]);
      f(t, k3);
      for (int i = 0; i < n; ++i) t[i] = y[i] + s * (a41 * k1[i] + a42 * k2[i] + a43 * k3[i]);
      f(t, k4);
      for (int i = 0; i < n; ++i)
        t[i] = y[i] + s * (a51 * k1[i] + a52 * k2[i] + a53 * k3[i] + a54 * k4[i]);
      f(t, k5);
      for (int i = 0; i < n; ++i)
        t[i] = y[i] + s * (a61 * k1[i] + a62 * k2[i] + a63 * k3[i] + a64 * k4[i] + a65 * k5[i]);
      f(t, k6);
      for (int i = 0; i < n; ++i)
        y1[i] = y[i] + s * (a71 * k1[i] + a73 * k3[i] + a74 * k4[i] + a75 * k5[i] + a76 * k6[i]);
      f(y1, k7);
      double sum = 0;
      for (int i = 0; i < controlled; ++i) {
        const double e =
            s * (e1 * k1[i] + e3 * k3[i] + e4 * k4[i] + e5 * k5[i] + e6 * k6[i] + e7 * k7[i]);
        const double sc = tol + tol * std::max(std::fabs(y[i]), std::fabs(y1[i]));
        sum += (e / sc) * (e / sc);
      }
      const double err = controlled > 0 ? std::sqrt(sum / controlled) : 0.0;
      if (!std::isfinite(err)) {
        h *= 0.2;  // perhaps past a pole: try much shorter
        continue;
      }
      // The usual controller: 0.9 err^(-1/5), by a factor between 0.2 and 10.
      const double fac =
          err == 0 ? 10.0 : std::min(10.0, std::max(0.2, 0.9 * std::pow(err, -0.2)));
      if (err > 1.0) {
        h *= std::min(1.0, fac);
        continue;
      }
      for (int i = 0; i < n; ++i) {
        const double diff = y1[i] - y[i];
        const double bspl = s * k1[i] - diff;
        dense[0][i] = y[i];
        dense[1][i] = diff;
        dense[2][i] = bspl;
        dense[3][i] = diff - s * k7[i] - bspl;
        dense[4][i] = s * (d1 * k1[i] + d3 * k3[i] + d4 * k4[i] + d5 * k5[i] + d6 * k6[i] +
                           d7 * k7[i]);
      }
      for (int i = 0; i < n; ++i) {
        if (!std::isfinite(y1[i])) return false;
        y[i] = y1[i];
        k1[i] = k7[i];
      }
      hLast = h;
      ahead += h;
      // At most ten output steps at once: a point at rest would otherwise grow
      // its step to infinity.
      h = std::min(h * (rejects > 0 ? std::min(1.0, fac) : fac), 10 * tau);
      return true;
    }
  }
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

}  // namespace integrate
