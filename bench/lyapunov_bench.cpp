// Lyapunov exponents per second against the same computation written by hand in
// C++, measured in the same run:
//   Henon (a 1.4, b 0.3): both exponents, 1M steps;
//   Lorenz (10, 28, 8/3, Euler steps of 0.001): all three, 1M steps.
// The hand-written loops use the exact Jacobian and the same Gram-Schmidt; the
// engine takes its tangent map by forward mode on the compiled step.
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

double Engine(uint16_t w, double dt) {
  attraktor& a = Attractor[w];
  LockAttractor(w);
  LyapunovSettings s;
  s.steps = kSteps;
  s.dt = dt;
  const LyapunovResult r = LyapunovSpectrum(AttractorSource(a), a.dStart, s);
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
  bool search = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--repeats=", 10) == 0)
      repeats = std::max(1, std::atoi(argv[i] + 10));
    if (std::strcmp(argv[i], "--no-search") == 0) search = false;
  }
  InitAlleFormeln();
  ResetSettings();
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
  if (!search) return 0;
  SearchRate("quadratic2d", 20000, repeats);
  SearchRate("flow3d", 5000, repeats);
  return 0;
}
