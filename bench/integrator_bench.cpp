// The flows' integrators against the same integration written by hand in C++,
// measured in the same run: Lorenz (10, 28, 8/3) from (1, 1, 20),
//   RK4: 10M steps of 0.01 on the step's fastest path (machine code where there
//        is some), against a plain RK4 loop of the same operations;
//   dopri5: 1M output steps of 0.01 at a tolerance of 1e-9, against a plain
//        Dormand-Prince loop with the same controller and dense output.
// Prints ns per step and the ratio to the hand-written loop (targets: RK4 1.2,
// dopri5 1.5). Each figure is the best of several repetitions of the thread's
// CPU time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "formula/formel.h"
#include "formula/stepper.h"

namespace {

// The RK4 runs store a result here. A volatile store has to be carried out, so the loops that lead
// to it cannot be dropped as unused.
volatile double gSink;

// f must not overlap p, because p[0] is read again after f[0] is written. The literals have to
// match the constants set in Lorenz(), or the two sides integrate different systems.
inline void LorenzField(const double* p, double* f) {
  f[0] = 10.0 * (p[1] - p[0]);
  f[1] = p[0] * (28.0 - p[2]) - p[1];
  f[2] = p[0] * p[1] - 8.0 / 3.0 * p[2];
}

void HandRk4(double* p, double dt, long steps) {
  const double half = dt * 0.5, sixth = dt / 6.0;
  double x = p[0], y = p[1], z = p[2];
  for (long k = 0; k < steps; ++k) {
    const double a[3] = {x, y, z};
    double k1[3], k2[3], k3[3], k4[3], t[3];
    LorenzField(a, k1);
    for (int i = 0; i < 3; ++i) t[i] = a[i] + half * k1[i];
    LorenzField(t, k2);
    for (int i = 0; i < 3; ++i) t[i] = a[i] + half * k2[i];
    LorenzField(t, k3);
    for (int i = 0; i < 3; ++i) t[i] = a[i] + dt * k3[i];
    LorenzField(t, k4);
    // The weights are 1, 2, 2, 1 over 6. All three coordinates start from the copy in a, so the
    // order of these lines does not matter.
    x = a[0] + sixth * (k1[0] + 2 * (k2[0] + k3[0]) + k4[0]);
    y = a[1] + sixth * (k1[1] + 2 * (k2[1] + k3[1]) + k4[1]);
    z = a[2] + sixth * (k1[2] + 2 * (k2[2] + k3[2]) + k4[2]);
  }
  p[0] = x, p[1] = y, p[2] = z;
}

// Dormand-Prince 5(4) as a textbook writes it: the same tableau, error norm,
// controller and dense output as the program's, for a fixed three coordinates.
void HandDopri5(double* p, double dt, long outputs, double tol) {
  // y is the integrator's own state and usually lies past the last output, while p only receives
  // interpolated values. d keeps the interpolation coefficients of the last accepted step.
  double y[3] = {p[0], p[1], p[2]}, k1[3], k2[3], k3[3], k4[3], k5[3], k6[3], k7[3], t[3],
         y1[3], d[5][3] = {};
  // Evaluated once here; later steps take k1 from the k7 of the step before.
  LorenzField(y, k1);
  // ahead is how far y lies beyond the last output, and hLast is the length of the last accepted
  // step.
  double h = dt, hLast = 0, ahead = 0;
  for (long o = 0; o < outputs; ++o) {
    // No step is taken while the last one still covers the next output. With dt 0.01 and a step of
    // 0.025, ahead goes 0.025, 0.015, 0.005, so two outputs come from that step before another is
    // needed.
    while (ahead < dt) {
      for (;;) {
        for (int i = 0; i < 3; ++i) t[i] = y[i] + h * (0.2 * k1[i]);
        LorenzField(t, k2);
        for (int i = 0; i < 3; ++i) t[i] = y[i] + h * (3.0 / 40 * k1[i] + 9.0 / 40 * k2[i]);
        LorenzField(t, k3);
        for (int i = 0; i < 3; ++i)
          t[i] = y[i] + h * (44.0 / 45 * k1[i] - 56.0 / 15 * k2[i] + 32.0 / 9 * k3[i]);
        LorenzField(t, k4);
        for (int i = 0; i < 3; ++i)
          t[i] = y[i] + h * (19372.0 / 6561 * k1[i] - 25360.0 / 2187 * k2[i] +
                             64448.0 / 6561 * k3[i] - 212.0 / 729 * k4[i]);
        LorenzField(t, k5);
        for (int i = 0; i < 3; ++i)
          t[i] = y[i] + h * (9017.0 / 3168 * k1[i] - 355.0 / 33 * k2[i] + 46732.0 / 5247 * k3[i] +
                             49.0 / 176 * k4[i] - 5103.0 / 18656 * k5[i]);
        LorenzField(t, k6);
        for (int i = 0; i < 3; ++i)
          y1[i] = y[i] + h * (35.0 / 384 * k1[i] + 500.0 / 1113 * k3[i] + 125.0 / 192 * k4[i] -
                              2187.0 / 6784 * k5[i] + 11.0 / 84 * k6[i]);
        LorenzField(y1, k7);
        double sum = 0;
        for (int i = 0; i < 3; ++i) {
          const double e = h * (71.0 / 57600 * k1[i] - 71.0 / 16695 * k3[i] + 71.0 / 1920 * k4[i] -
                                17253.0 / 339200 * k5[i] + 22.0 / 525 * k6[i] - 1.0 / 40 * k7[i]);
          // tol serves as both absolute and relative tolerance: at a coordinate of 20, 1e-9 allows
          // 2.1e-8.
          const double sc = tol + tol * std::max(std::fabs(y[i]), std::fabs(y1[i]));
          sum += (e / sc) * (e / sc);
        }
        const double err = std::sqrt(sum / 3);
        // An err of 32 gives 0.9 * 0.5 = 0.45, and an err of 1/32 gives 1.8. The factor stays
        // within 0.2 and 10.
        const double fac = err == 0 ? 10.0 : std::min(10.0, std::max(0.2, 0.9 * std::pow(err, -0.2)));
        if (err > 1) {
          h *= std::min(1.0, fac);
          // y, k1 and ahead are still those of the step's start, so the retry needs only the
          // shorter h.
          continue;
        }
        for (int i = 0; i < 3; ++i) {
          const double diff = y1[i] - y[i], bspl = h * k1[i] - diff;
          // The coefficients need the old y and k1, so they are formed before both are overwritten
          // below.
          d[0][i] = y[i];
          d[1][i] = diff;
          d[2][i] = bspl;
          d[3][i] = diff - h * k7[i] - bspl;
          d[4][i] = h * (-12715105075.0 / 11282082432 * k1[i] + 87487479700.0 / 32700410799 * k3[i] -
                         10690763975.0 / 1880347072 * k4[i] + 701980252875.0 / 199316789632 * k5[i] -
                         1453857185.0 / 822651844 * k6[i] + 69997945.0 / 29380423 * k7[i]);
          y[i] = y1[i];
          k1[i] = k7[i];
        }
        // Taken before h changes, since the interpolation needs the length of the step that d
        // describes.
        hLast = h;
        ahead += h;
        h = std::min(h * fac, 10 * dt);
        break;
      }
    }
    // ahead - hLast is the step's start seen from the last output. In the example above, th is
    // 0.01 / 0.025 = 0.4 for the first output and 0.02 / 0.025 = 0.8 for the second.
    const double th = (dt - (ahead - hLast)) / hLast, th1 = 1 - th;
    for (int i = 0; i < 3; ++i)
      p[i] = d[0][i] + th * (d[1][i] + th1 * (d[2][i] + th * (d[3][i] + th1 * d[4][i])));
    ahead -= dt;
  }
}

// Holds the three parsed formulas and their shared constant list for its whole lifetime; one
// object owns the handles and frees them once.
struct Lorenz {
  HVARCONSTLIST list = CREATEVARCONSTLIST();
  HNODEBUFFER trees[3];
  std::string texts[3] = {"x'=s*(y-x)", "y'=x*(r-z)-y", "z'=x*y-b*z"};
  Lorenz() {
    for (int i = 0; i < 3; ++i) {
      trees[i] = CREATENODEBUFFER();
      MAKETREE(texts[i].data(), list, trees[i]);
    }
    SETVALUE(list, 's', 10);
    SETVALUE(list, 'r', 28);
    SETVALUE(list, 'b', 8.0 / 3.0);
  }
  ~Lorenz() {
    for (auto t : trees) DELETENODEBUFFER(t);
    DELETEVARCONSTLIST(list);
  }
  StepSource Source(Integrator m) const {
    StepSource s;
    s.count = 3;
    for (int i = 0; i < 3; ++i) {
      s.trees[i] = NodeCells(trees[i]);
      // The first character of each text names its coordinate, so the order x, y, z must match
      // p[0], p[1], p[2].
      s.letters[i] = texts[i][0];
    }
    s.flow = true;
    s.list = VarConstCells(list);
    s.integrator = m;
    // The same tolerance that main passes to HandDopri5; the two must change together.
    s.tolerance = 1e-9;
    return s;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The repeat count is a bare first argument; text that is not a number reads as 0 and is raised
  // to 1.
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Lorenz lorenz;
  const long rk4Steps = 10000000, outputs = 1000000;
  Stepper rk4;
  // Loading happens outside the timed function, so building the step is not part of the figure.
  rk4.Load(lorenz.Source(Integrator::kRk4));
  const double tRk4 = BestSeconds(Clock::kThreadCpu, [&] {
    // Set inside the timed function, so each repetition integrates the same stretch from the same
    // point.
    double p[3] = {1, 1, 20};
    rk4.Run(p, 0.01, uint64_t(rk4Steps));
    gSink = p[0];
  }, repeats);
  const double tHandRk4 = BestSeconds(Clock::kThreadCpu, [&] {
    double p[3] = {1, 1, 20};
    HandRk4(p, 0.01, rk4Steps);
    gSink = p[0];
  }, repeats);
  Stepper dopri;
  dopri.Load(lorenz.Source(Integrator::kDopri5));
  // The end points are printed, which also keeps both results in use. The runs cover 10000 time
  // units of a chaotic system, so rounding differences alone can pull the ends far apart.
  double engineEnd[3] = {}, handEnd[3] = {};
  const double tDopri = BestSeconds(Clock::kThreadCpu, [&] {
    double p[3] = {1, 1, 20};
    dopri.Run(p, 0.01, uint64_t(outputs));
    std::copy(p, p + 3, engineEnd);
  }, repeats);
  const double tHandDopri = BestSeconds(Clock::kThreadCpu, [&] {
    double p[3] = {1, 1, 20};
    HandDopri5(p, 0.01, outputs, 1e-9);
    std::copy(p, p + 3, handEnd);
  }, repeats);
  std::printf("RK4 Lorenz, 10M steps of 0.01 (%s path): %.2f ns/step, by hand %.2f ns/step: %.2fx\n",
              rk4.Path() == StepPath::kJit ? "machine code" : "compiled", 1e9 * tRk4 / double(rk4Steps),
              1e9 * tHandRk4 / double(rk4Steps), tRk4 / tHandRk4);
  // The last two figures are the two x values themselves, not their difference.
  std::printf("dopri5 Lorenz, 1M outputs of 0.01 at 1e-9: %.1f ns/output, by hand %.1f ns/output: "
              "%.2fx (ends %.6g %.6g apart in x)\n",
              1e9 * tDopri / double(outputs), 1e9 * tHandDopri / double(outputs), tDopri / tHandDopri,
              engineEnd[0], handEnd[0]);
  return 0;
}
