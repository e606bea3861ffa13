// Lyapunov exponents per second against the same computation written by hand in
// C++, measured in the same run:
//   Henon (a 1.4, b 0.3): both exponents, 1M steps;
//   Lorenz (10, 28, 8/3, Euler steps of 0.001): all three, 1M steps;
//   Lorenz by RK4 steps of 0.01, the vectors through the stages: 1M steps.
// The hand-written loops use the exact Jacobian and the same Gram-Schmidt; the
// engine steps the orbit and its vectors in one call of machine code (forward
// mode on the compiled step). --no-search: the exponents alone.
// Then the search: candidates judged per second (quadratic2d, flow3d) on one
// thread and on every core. Each figure is the best of several repetitions; the
// single-thread comparisons count the thread's CPU time, the search wall time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "model/extern.h"
#include "model/lifecycle.h"
#include "support/attractor_builder.h"
#include "view/iterate.h"
#include "engine/lyapunov.h"
#include "engine/pool.h"
#include "engine/search.h"

namespace {

volatile double gSink;

constexpr uint64_t kSteps = 1000000;

// Modified Gram-Schmidt of the n columns w (n x n, w[k] the k-th vector), adding
// the logarithms of the stretches to sums.
template <int n>
inline void Orthonormalize(double (&w)[n][n], double (&sums)[n]) {
  for (int k = 0; k < n; ++k) {
    for (int j = 0; j < k; ++j) {
      double dot = 0;
      for (int i = 0; i < n; ++i) dot += w[k][i] * w[j][i];
      for (int i = 0; i < n; ++i) w[k][i] -= dot * w[j][i];
    }
    double norm = 0;
    for (int i = 0; i < n; ++i) norm += w[k][i] * w[k][i];
    norm = std::sqrt(norm);
    sums[k] += std::log(norm);
    for (int i = 0; i < n; ++i) w[k][i] /= norm;
  }
}

double HandHenon() {
  double x = 0.1, y = 0.1;
  double q[2][2] = {{1, 0}, {0, 1}}, sums[2] = {};
  for (int i = 0; i < 1000; ++i) {
    const double nx = y + 1 - 1.4 * x * x;
    y = 0.3 * x;
    x = nx;
  }
  for (uint64_t k = 0; k < kSteps; ++k) {
    // J = [[-2.8 x, 1], [0.3, 0]]
    for (auto& v : q) {
      const double a = -2.8 * x * v[0] + v[1], b = 0.3 * v[0];
      v[0] = a;
      v[1] = b;
    }
    const double nx = y + 1 - 1.4 * x * x;
    y = 0.3 * x;
    x = nx;
    Orthonormalize(q, sums);
  }
  return sums[0] / double(kSteps);
}

double HandLorenz() {
  const double s = 10, r = 28, b = 8.0 / 3.0, dt = 0.001;
  double x = 1, y = 1, z = 20;
  double q[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, sums[3] = {};
  auto step = [&] {
    const double dx = s * (y - x), dy = x * (r - z) - y, dz = x * y - b * z;
    x += dt * dx;
    y += dt * dy;
    z += dt * dz;
  };
  for (int i = 0; i < 1000; ++i) step();
  for (uint64_t k = 0; k < kSteps; ++k) {
    // J = I + dt [[-s, s, 0], [r - z, -1, -x], [y, x, -b]]
    for (auto& v : q) {
      const double a = v[0] + dt * (-s * v[0] + s * v[1]);
      const double c = v[1] + dt * ((r - z) * v[0] - v[1] - x * v[2]);
      const double d = v[2] + dt * (y * v[0] + x * v[1] - b * v[2]);
      v[0] = a, v[1] = c, v[2] = d;
    }
    step();
    Orthonormalize(q, sums);
  }
  return sums[0] / (double(kSteps) * dt);
}

// Lorenz by RK4 steps of 0.01: the orbit and its three vectors as one system of
// 12 through the classic stages (the variational equation q' = J q).
double HandLorenzRk4() {
  const double s = 10, r = 28, b = 8.0 / 3.0, dt = 0.01;
  auto field = [&](const double* u, double* out, int vectors) {
    const double x = u[0], y = u[1], z = u[2];
    out[0] = s * (y - x);
    out[1] = x * (r - z) - y;
    out[2] = x * y - b * z;
    for (int k = 0; k < vectors; ++k) {
      const double* v = u + 3 + 3 * k;
      double* o = out + 3 + 3 * k;
      o[0] = s * (v[1] - v[0]);
      o[1] = (r - z) * v[0] - v[1] - x * v[2];
      o[2] = y * v[0] + x * v[1] - b * v[2];
    }
  };
  double u[12] = {1, 1, 20, 1, 0, 0, 0, 1, 0, 0, 0, 1}, sums[3] = {};
  auto rk4 = [&](int vectors) {
    const int m = 3 + 3 * vectors;
    double k1[12], k2[12], k3[12], k4[12], t[12];
    field(u, k1, vectors);
    for (int i = 0; i < m; ++i) t[i] = u[i] + 0.5 * dt * k1[i];
    field(t, k2, vectors);
    for (int i = 0; i < m; ++i) t[i] = u[i] + 0.5 * dt * k2[i];
    field(t, k3, vectors);
    for (int i = 0; i < m; ++i) t[i] = u[i] + dt * k3[i];
    field(t, k4, vectors);
    for (int i = 0; i < m; ++i) u[i] += dt / 6 * (k1[i] + 2 * (k2[i] + k3[i]) + k4[i]);
  };
  for (int i = 0; i < 1000; ++i) rk4(0);
  auto& q = *reinterpret_cast<double(*)[3][3]>(u + 3);
  for (uint64_t k = 0; k < kSteps; ++k) {
    rk4(3);
    Orthonormalize(q, sums);
  }
  return sums[0] / (double(kSteps) * dt);
}

double Engine(uint16_t w, double dt, Integrator method = Integrator::kEuler) {
  attraktor& a = Attractor[w];
  LockAttractor(w);
  LyapunovSettings s;
  s.steps = kSteps;
  s.dt = dt;
  StepSource src = AttractorSource(a);
  src.integrator = method;
  const LyapunovResult r = LyapunovSpectrum(src, a.dStart, s);
  UnlockAttractor(w);
  return r.exponents.empty() ? 0 : r.exponents[0];
}

void Compare(const char* name, const std::function<double()>& hand,
             const std::function<double()>& engine, int repeats) {
  double h = 0, e = 0;
  const double th = BestSeconds(Clock::kThreadCpu, [&] { h = hand(); }, repeats);
  const double te = BestSeconds(Clock::kThreadCpu, [&] { e = engine(); }, repeats);
  gSink = h + e;
  std::printf("%s (largest exponent: hand %.4f, engine %.4f)\n", name, h, e);
  std::printf("  hand-written %10.0f steps/s  1.00x\n", double(kSteps) / th);
  std::printf("  engine       %10.0f steps/s  %5.2fx the time\n", double(kSteps) / te, te / th);
}

// The screen of a quadratic2d candidate written by hand, as a numba or C++ user
// would write it for these maps: the polynomial and its Jacobian in line, one
// tangent vector, the same bound, transient, steps and cover grid. Returns 0
// diverges, 1 settles, 2 too small, 3 passes.
int HandScreen(const std::string& code, const SearchSettings& settings) {
  double c[12];
  for (int i = 0; i < 12; ++i) c[i] = ((code[size_t(1 + i)] - 'A') - 12) / 10.0;
  double x = kSearchStart, y = kSearchStart;
  auto step = [&](double& px, double& py) {
    const double nx = c[0] + c[1] * px + c[2] * py + c[3] * px * px + c[4] * px * py + c[5] * py * py;
    const double ny = c[6] + c[7] * px + c[8] * py + c[9] * px * px + c[10] * px * py + c[11] * py * py;
    px = nx, py = ny;
  };
  const auto out = [](double v) { return !(std::fabs(v) <= 1e6); };
  for (uint64_t k = 0; k < settings.transient; ++k) {
    step(x, y);
    if (out(x) || out(y)) return 0;
  }
  std::vector<double> points(2 * settings.screenSteps);
  double qx = 1, qy = 0, sum = 0;
  for (uint64_t k = 0; k < settings.screenSteps; ++k) {
    const double a = c[1] + 2 * c[3] * x + c[4] * y, b = c[2] + c[4] * x + 2 * c[5] * y;
    const double d = c[7] + 2 * c[9] * x + c[10] * y, e = c[8] + c[10] * x + 2 * c[11] * y;
    const double nqx = a * qx + b * qy, nqy = d * qx + e * qy;
    const double norm = std::sqrt(nqx * nqx + nqy * nqy);
    if (!(norm > 0) || !std::isfinite(norm)) return norm == 0 ? 1 : 0;
    sum += std::log(norm);
    qx = nqx / norm, qy = nqy / norm;
    step(x, y);
    if (out(x) || out(y)) return 0;
    points[2 * k] = x, points[2 * k + 1] = y;
  }
  if (!(sum / double(settings.screenSteps) >= settings.minLyapunov)) return 1;
  double lo[2] = {points[0], points[1]}, hi[2] = {points[0], points[1]};
  for (size_t p = 0; p < points.size(); p += 2)
    for (int i = 0; i < 2; ++i) lo[i] = std::min(lo[i], points[p + size_t(i)]), hi[i] = std::max(hi[i], points[p + size_t(i)]);
  uint8_t grid[32 * 32] = {};
  int hit = 0;
  for (size_t p = 0; p < points.size(); p += 2) {
    const int gx = std::min(31, int((points[p] - lo[0]) / (hi[0] - lo[0]) * 32));
    const int gy = std::min(31, int((points[p + 1] - lo[1]) / (hi[1] - lo[1]) * 32));
    hit += grid[gy * 32 + gx] == 0;
    grid[gy * 32 + gx] = 1;
  }
  return hit >= 0.04 * 32 * 32 ? 3 : 2;
}

// The screen per candidate on one thread: as the tangent orbit alone (how every
// candidate was screened before), with the orbit in machine code first, and by
// hand; the verdicts of the first two must agree.
void ScreenRate(uint64_t candidates, int repeats) {
  const SearchKindInfo& kind = *FindSearchKind("quadratic2d");
  const SearchSettings settings;
  std::vector<std::vector<std::string>> formulas;
  std::vector<std::string> codes;
  for (uint64_t k = 0; k < candidates; ++k) {
    codes.push_back(CandidateCode(kind, 1, k));
    formulas.push_back(CodeFormulas(codes.back()));
  }
  int tally[3][4] = {}, hand[4] = {};
  const auto time = [&](StepPath path, int row) {
    return BestSeconds(Clock::kThreadCpu, [&] {
      std::fill(tally[row], tally[row] + 4, 0);
      for (uint64_t k = 0; k < candidates; ++k)
        ++tally[row][int(ScreenCandidate(kind, formulas[k], settings, path).verdict)];
    }, repeats);
  };
  const double times[3] = {time(StepPath::kReference, 0), time(StepPath::kCompiled, 1),
                           time(StepPath::kJit, 2)};
  const double tHand = BestSeconds(Clock::kThreadCpu, [&] {
    std::fill(hand, hand + 4, 0);
    for (uint64_t k = 0; k < candidates; ++k) ++hand[HandScreen(codes[k], settings)];
  }, repeats);
  const auto us = [&](double t) { return 1e6 * t / double(candidates); };
  std::printf("screen quadratic2d, %llu candidates, 1 thread (verdicts hit/diverges/settles/small)\n",
              static_cast<unsigned long long>(candidates));
  std::printf("  by hand                %7.2f us/candidate  1.00x  (%d/%d/%d/%d)\n", us(tHand), hand[3],
              hand[0], hand[1], hand[2]);
  const char* names[3] = {"tangent orbit alone", "orbit compiled first", "orbit in machine code"};
  for (int row = 0; row < 3; ++row) {
    std::printf("  %-22s %7.2f us/candidate  %5.2fx  (%d/%d/%d/%d)\n", names[row], us(times[row]),
                times[row] / tHand, tally[row][0], tally[row][1], tally[row][2], tally[row][3]);
    if (!std::equal(tally[0], tally[0] + 4, tally[row])) std::printf("  (the verdicts differ!)\n");
  }
}

// What making the tangent step's machine code costs (once per orbit, map or
// candidate): Load and PrepareSteps of a compiled program, against the steps it
// saves.
void CodeCost(uint16_t w, jit::Scheme scheme, const char* name, int repeats) {
  attraktor& a = Attractor[w];
  LockAttractor(w);
  StepSource src = AttractorSource(a);
  constexpr int kMakes = 200;
  const double t = BestSeconds(
      Clock::kThreadCpu,
      [&] {
        for (int k = 0; k < kMakes; ++k) {
          TangentProgram p;
          p.Load(src);
          p.PrepareSteps(scheme, src.count);
          gSink = p.StepsInMachineCode() ? 1 : 0;
        }
      },
      repeats);
  UnlockAttractor(w);
  std::printf("tangent code for %-10s %8.1f us to make\n", name, t / kMakes * 1e6);
}

void SearchRate(const char* kindName, uint64_t candidates, int repeats) {
  const SearchKindInfo& kind = *FindSearchKind(kindName);
  const SearchSettings settings;
  for (unsigned threads : {1u, PoolThreads(0)}) {
    std::atomic<uint64_t> hits{0};
    const double t = BestSeconds(Clock::kWall, 
        [&] {
          std::atomic<uint64_t> next{0};
          hits = 0;
          RunOnPool(threads, [&](unsigned) {
            for (uint64_t k; (k = next.fetch_add(1)) < candidates;)
              if (JudgeCandidate(kind, CodeFormulas(CandidateCode(kind, 1, k)), settings).verdict ==
                  Verdict::kHit)
                ++hits;
          });
        },
        repeats);
    std::printf("search %-11s %2u thread%s %9.0f candidates/s  (%llu hits in %llu)\n", kindName,
                threads, threads == 1 ? " " : "s", double(candidates) / t,
                static_cast<unsigned long long>(hits.load()),
                static_cast<unsigned long long>(candidates));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 3;
  bool screenOnly = false, search = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--repeats=", 10) == 0)
      repeats = std::max(1, std::atoi(argv[i] + 10));
    if (std::strcmp(argv[i], "--screen") == 0) screenOnly = true;
    if (std::strcmp(argv[i], "--no-search") == 0) search = false;  // the exponents alone
  }
  InitAlleFormeln();
  ResetSettings();
  if (search) ScreenRate(20000, repeats);
  if (screenOnly) return 0;
  const int henon = BuildAttractor({"x=y+1-a*x^2", "y=b*x"}, {{'a', 1.4}, {'b', 0.3}});
  Attractor[henon].dStart[0] = Attractor[henon].dStart[1] = 0.1;
  const int lorenz = BuildAttractor({"x'=s*(y-x)", "y'=x*(r-z)-y", "z'=x*y-b*z"},
                                    {{'s', 10}, {'r', 28}, {'b', 8.0 / 3.0}});
  Attractor[lorenz].dStart[0] = Attractor[lorenz].dStart[1] = 1;
  Attractor[lorenz].dStart[2] = 20;
  Compare(
      "henon", HandHenon, [&] { return Engine(uint16_t(henon), 0.1); }, repeats);
  Compare(
      "lorenz", HandLorenz, [&] { return Engine(uint16_t(lorenz), 0.001); }, repeats);
  Compare(
      "lorenz rk4", HandLorenzRk4,
      [&] { return Engine(uint16_t(lorenz), 0.01, Integrator::kRk4); }, repeats);
  CodeCost(uint16_t(henon), jit::Scheme::kMap, "henon", repeats);
  CodeCost(uint16_t(lorenz), jit::Scheme::kRk4, "lorenz rk4", repeats);
  if (!search) return 0;
  SearchRate("quadratic2d", 20000, repeats);
  SearchRate("flow3d", 5000, repeats);
  return 0;
}
