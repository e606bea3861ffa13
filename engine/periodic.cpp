/*
 * Turns one recorded trajectory and a grid into candidate points, and each candidate into a
 * checked orbit kept once. For each period p a seed goes through NewtonCycle and, if that fails at
 * a small p, StabilisedCycle; the resulting point is reduced to its least period, compared with
 * the orbits already found, and expanded by OrbitThrough if new. The solvers work in place and can
 * leave x changed on failure, so the seed must be restored before another try. No state is kept
 * here between calls.
 */
#include "engine/periodic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "engine/linalg.h"

namespace {

constexpr int kN = compiled::kMaxFormulas;

double NormInf(const double* v, int n) {
  double m = 0;
  for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(v[i]));
  return m;
}

// Every signed permutation matrix of order n (2^n n! of them), n <= 3.
std::vector<std::vector<double>> SignedPermutations(int n) {
  std::vector<std::vector<double>> out;
  std::vector<int> perm(static_cast<size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  do {
    for (int signs = 0; signs < (1 << n); ++signs) {
      std::vector<double> c(size_t(n * n), 0.0);
      // Row i has its one entry in column perm[i], negative when bit i of signs is set: perm {1,0}
      // with signs 2 gives the rows (0, 1) and (-1, 0).
      for (int i = 0; i < n; ++i) c[size_t(i * n + perm[size_t(i)])] = (signs >> i & 1) ? -1 : 1;
      out.push_back(std::move(c));
    }
  } while (std::next_permutation(perm.begin(), perm.end()));
  return out;
}

}  // namespace

bool NewtonCycle(CycleMap& map, int p, double* x) {
  const int n = map.Count();
  double fx[kN], jac[kN * kN], d[kN];
  for (int it = 0; it < 60; ++it) {
    if (!map.Iterate(x, p, fx, jac)) return false;
    for (int i = 0; i < n; ++i) {
      // Setting F^p(x) + J d = x + d gives (J - I) d = x - F^p(x), hence the 1 taken off the
      // diagonal. For F(x) = 2x - 1 at x = 3, d = (3 - 5) / (2 - 1) = -2 lands on the fixed point
      // 1.
      d[i] = x[i] - fx[i];
      jac[i * n + i] -= 1;
    }
    if (!linalg::Solve(jac, d, n)) return false;
    // A step longer than the point's own size is cut back: Newton far from an
    // orbit would throw the point out of the region the map lives in.
    const double scale = 1 + NormInf(x, n);
    const double len = NormInf(d, n);
    const double cut = len > scale ? scale / len : 1.0;
    for (int i = 0; i < n; ++i) x[i] += cut * d[i];
    if (!std::isfinite(NormInf(x, n))) return false;
    // A tiny step alone does not prove a fixed point, so the map is run once more at the final x
    // and the residual itself is tested, with a looser bound.
    if (len <= 1e-12 * scale) {
      if (!map.Iterate(x, p, fx)) return false;
      for (int i = 0; i < n; ++i) d[i] = fx[i] - x[i];
      return NormInf(d, n) <= 1e-6 * scale;
    }
  }
  return false;
}

bool StabilisedCycle(CycleMap& map, int p, double* x) {
  const int n = map.Count();
  if (n > 3) return NewtonCycle(map, p, x);
  double seed[kN], fx[kN], jac[kN * kN];
  std::memcpy(seed, x, sizeof(double) * size_t(n));
  if (!map.Iterate(seed, p, fx, jac)) return false;
  // A step small against the stretching of F^p, so that one of the matrices makes
  // the orbit an attracting fixed point of the iteration.
  double stretch = 1;
  for (int i = 0; i < n; ++i) {
    double row = 0;
    for (int j = 0; j < n; ++j) row += std::fabs(jac[i * n + j] - (i == j ? 1 : 0));
    stretch = std::max(stretch, row);
  }
  const double lambda = 0.5 / stretch;
  for (const std::vector<double>& c : SignedPermutations(n)) {
    std::memcpy(x, seed, sizeof(double) * size_t(n));
    bool settled = false;
    for (int it = 0; it < 400 && !settled; ++it) {
      if (!map.Iterate(x, p, fx)) break;
      double g[kN];
      // All of g is taken before x moves, because each new coordinate mixes every component of g.
      for (int i = 0; i < n; ++i) g[i] = fx[i] - x[i];
      for (int i = 0; i < n; ++i) {
        double s = 0;
        for (int j = 0; j < n; ++j) s += c[size_t(i * n + j)] * g[j];
        x[i] += lambda * s;
      }
      if (!std::isfinite(NormInf(x, n))) break;
      settled = NormInf(g, n) < 1e-7 * (1 + NormInf(x, n));
    }
    if (settled && NewtonCycle(map, p, x)) return true;
  }
  return false;
}

int LeastPeriod(CycleMap& map, const double* x, int p) {
  const int n = map.Count();
  // Divisors are tried in rising order, so the first that closes is the least: for p = 6 these are
  // 1, 2 and 3.
  for (int d = 1; d < p; ++d) {
    if (p % d != 0) continue;
    double y[kN];
    if (!map.Iterate(x, d, y)) return p;
    double diff = 0;
    for (int i = 0; i < n; ++i) diff = std::max(diff, std::fabs(y[i] - x[i]));
    if (diff <= 1e-9 * (1 + NormInf(x, n))) return d;
  }
  return p;
}

PeriodicOrbit OrbitThrough(CycleMap& map, const double* x, int p) {
  const int n = map.Count();
  PeriodicOrbit o;
  o.period = p;
  std::vector<double> pts(size_t(p * n));
  std::memcpy(pts.data(), x, sizeof(double) * size_t(n));
  // A failed step fills its point with NaN, which never compares less and so cannot be picked as
  // the first point below.
  for (int k = 1; k < p; ++k)
    if (!map.Iterate(&pts[size_t((k - 1) * n)], 1, &pts[size_t(k * n)]))
      std::fill_n(&pts[size_t(k * n)], n, NAN);
  int first = 0;
  for (int k = 1; k < p; ++k)
    if (pts[size_t(k * n)] < pts[size_t(first * n)]) first = k;
  o.points.resize(pts.size());
  for (int k = 0; k < p; ++k)
    std::memcpy(&o.points[size_t(k * n)], &pts[size_t(((first + k) % p) * n)],
                sizeof(double) * size_t(n));
  double fx[kN], jac[kN * kN];
  // The p-fold Jacobian has the same eigenvalues from whichever point of the cycle it starts. If
  // the map fails here, multipliers stays empty.
  if (map.Iterate(o.points.data(), p, fx, jac)) o.multipliers = Multipliers(jac, n);
  o.stable = Stable(o.multipliers);
  return o;
}

bool OnOrbit(const PeriodicOrbit& o, const double* x, int n) {
  for (int k = 0; k < o.period; ++k) {
    const double* q = &o.points[size_t(k * n)];
    bool same = true;
    for (int i = 0; i < n && same; ++i)
      same = std::fabs(q[i] - x[i]) <= 1e-7 * (1 + std::fabs(x[i]));
    if (same) return true;
  }
  return false;
}

std::vector<PeriodicOrbit> FindPeriodicOrbits(CycleMap& map, const double* start,
                                              const OrbitSearchSettings& settings,
                                              const std::atomic<bool>* stop) {
  const int n = map.Count();
  std::vector<PeriodicOrbit> found;
  // The orbit from the start point: its close returns, and the box it fills.
  std::vector<double> traj;
  double x[kN];
  std::memcpy(x, start, sizeof(double) * size_t(n));
  bool alive = true;
  // Steps in place, so Iterate must accept the same array as input and output.
  for (uint64_t k = 0; k < settings.transient && alive; ++k) alive = map.Iterate(x, 1, x);
  if (alive) {
    traj.reserve(size_t(settings.recurrences * uint64_t(n)));
    for (uint64_t k = 0; k < settings.recurrences; ++k) {
      traj.insert(traj.end(), x, x + n);
      if (!map.Iterate(x, 1, x)) break;
    }
  }
  const size_t steps = traj.size() / size_t(n);
  double lo[kN], hi[kN];
  for (int i = 0; i < n; ++i) {
    lo[i] = steps ? traj[size_t(i)] : start[i];
    hi[i] = lo[i];
    for (size_t k = 1; k < steps; ++k) {
      lo[i] = std::min(lo[i], traj[k * size_t(n) + size_t(i)]);
      hi[i] = std::max(hi[i], traj[k * size_t(n) + size_t(i)]);
    }
    // Half of w is added on each side, and the floor on w keeps the box open when the orbit sits
    // on a point. A range 0..2 becomes -1..3; a single value 4 has w = 2.5 and becomes 2.75..5.25.
    const double w = std::max(hi[i] - lo[i], 0.5 * (1 + std::fabs(0.5 * (lo[i] + hi[i]))));
    lo[i] -= w / 2;
    hi[i] += w / 2;
  }
  // The count is rounded per axis, so the total may differ from gridSeeds: 64 gives 8 x 8 or 4 x 4
  // x 4, but 10 in three dimensions gives 2 x 2 x 2. Zero or less turns the grid off.
  int perAxis = std::max(2, int(std::lround(std::pow(double(settings.gridSeeds), 1.0 / n))));
  if (settings.gridSeeds <= 0) perAxis = 0;
  long gridCount = 1;
  for (int i = 0; i < n && perAxis > 0; ++i) gridCount *= perAxis;
  if (perAxis == 0) gridCount = 0;

  const auto stopped = [&] { return stop && stop->load(std::memory_order_relaxed); };
  for (int p = 1; p <= settings.periodMax && !stopped(); ++p) {
    std::vector<std::vector<double>> seeds;
    if (steps > size_t(p)) {
      std::vector<std::pair<double, size_t>> returns;
      for (size_t k = 0; k + size_t(p) < steps; ++k) {
        double d = 0;
        for (int i = 0; i < n; ++i)
          d = std::max(d, std::fabs(traj[(k + size_t(p)) * size_t(n) + size_t(i)] -
                                    traj[k * size_t(n) + size_t(i)]));
        returns.emplace_back(d, k);
      }
      std::sort(returns.begin(), returns.end());
      std::vector<size_t> taken;
      for (const auto& [d, k] : returns) {
        if (int(taken.size()) >= settings.returnSeeds) break;
        // One seed per passage near an orbit: the next steps return as closely.
        bool near = false;
        // The indices are unsigned, so the smaller is subtracted from the larger. With p = 3 and
        // 100 taken, 97 to 103 are passed over.
        for (size_t t : taken) near = near || (k > t ? k - t : t - k) <= size_t(p);
        if (near) continue;
        taken.push_back(k);
        seeds.emplace_back(&traj[k * size_t(n)], &traj[k * size_t(n)] + n);
      }
    }
    for (long g = 0; g < gridCount; ++g) {
      std::vector<double> s(static_cast<size_t>(n));
      long rest = g;
      for (int i = 0; i < n; ++i) {
        // The digits of g in base perAxis pick the cell on each axis, and the seed is its centre:
        // with 8 per axis, g = 19 gives cells 3 and 2.
        const long k = rest % perAxis;
        rest /= perAxis;
        s[size_t(i)] = lo[i] + (double(k) + 0.5) / perAxis * (hi[i] - lo[i]);
      }
      seeds.push_back(std::move(s));
    }
    for (const std::vector<double>& seed : seeds) {
      if (stopped()) break;
      std::memcpy(x, seed.data(), sizeof(double) * size_t(n));
      bool ok = NewtonCycle(map, p, x);
      if (!ok && p <= 16) {
        std::memcpy(x, seed.data(), sizeof(double) * size_t(n));
        ok = StabilisedCycle(map, p, x);
      }
      if (!ok) continue;
      // A seed tried for period 4 may end on a fixed point; it is then compared and stored as
      // period 1.
      const int d = LeastPeriod(map, x, p);
      bool known = false;
      for (const PeriodicOrbit& o : found) known = known || (o.period == d && OnOrbit(o, x, n));
      if (!known) found.push_back(OrbitThrough(map, x, d));
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const PeriodicOrbit& a, const PeriodicOrbit& b) {
    if (a.period != b.period) return a.period < b.period;
    return a.points[0] < b.points[0];
  });
  return found;
}
