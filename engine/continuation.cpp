#include "engine/continuation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "engine/linalg.h"

const char* SpecialKindName(SpecialKind k) {
  switch (k) {
    case SpecialKind::kFold: return "fold";
    case SpecialKind::kPeriodDoubling: return "period-doubling";
    case SpecialKind::kNeimarkSacker: return "neimark-sacker";
  }
  return "fold";
}

namespace {

constexpr int kN = compiled::kMaxFormulas;
constexpr int kY = kN + 1;

using Vec = std::vector<double>;

double Dot(const Vec& a, const Vec& b) {
  double s = 0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}
double Norm(const Vec& a) { return std::sqrt(Dot(a, a)); }

// The curve's values at one point y = (x, u), u = c / scale.
struct Eval {
  double h[kN];          // F^p(x) - x
  double a[kN * kY];     // [M - I | dF^p/du], n x (n + 1)
  double m[kN * kN];     // M = dF^p/dx
};

class Tracer {
 public:
  Tracer(CycleMap& map, const ContinuationSettings& s, const std::atomic<bool>* stop,
         const BranchTraced* traced)
      : map_(map), s_(s), stop_(stop), traced_(traced), n_(map.Count()),
        scale_(s.cmax > s.cmin ? s.cmax - s.cmin : 1) {}

  ContinuationResult Run(const double* start);

 private:
  struct Job {
    int period, parent;
    Vec y, t;  // start point, and its first direction (empty: both ways from a seed)
  };

  bool Stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }
  bool Evaluate(const Vec& y, int p, Eval& e) {
    map_.SetConstant(y[size_t(n_)] * scale_);
    double fx[kN], dc[kN];
    if (!map_.Iterate(y.data(), p, fx, e.m, dc)) return false;
    for (int i = 0; i < n_; ++i) {
      e.h[i] = fx[i] - y[size_t(i)];
      for (int j = 0; j < n_; ++j) e.a[i * (n_ + 1) + j] = e.m[i * n_ + j] - (i == j ? 1 : 0);
      e.a[i * (n_ + 1) + n_] = dc[i] * scale_;
    }
    return true;
  }
  // Newton onto the curve in the plane through y0 normal to `normal`.
  int Correct(Vec& y, const Vec& normal, int p) {
    const Vec y0 = y;
    const int m = n_ + 1;
    for (int it = 1; it <= 12; ++it) {
      Eval e;
      if (!Evaluate(y, p, e)) return -1;
      double a[kY * kY], d[kY];
      for (int i = 0; i < n_; ++i) {
        for (int j = 0; j < m; ++j) a[i * m + j] = e.a[i * m + j];
        d[i] = -e.h[i];
      }
      double off = 0;
      for (int j = 0; j < m; ++j) {
        a[n_ * m + j] = normal[size_t(j)];
        off += normal[size_t(j)] * (y[size_t(j)] - y0[size_t(j)]);
      }
      d[n_] = -off;
      if (!linalg::Solve(a, d, m)) return -1;
      double len = 0, size = 1;
      for (int j = 0; j < m; ++j) {
        y[size_t(j)] += d[j];
        len = std::max(len, std::fabs(d[j]));
        size = std::max(size, std::fabs(y[size_t(j)]));
      }
      if (!std::isfinite(len)) return -1;
      // Round-off bounds a long cycle's residual: a step that small has settled.
      if (len <= 1e-12 * size || (it >= 5 && len <= 1e-9 * size)) return it;
    }
    return -1;
  }
  // The unit tangent at y, on the side of `prev`.
  bool Tangent(const Vec& y, int p, const Vec& prev, Vec& t) {
    Eval e;
    if (!Evaluate(y, p, e)) return false;
    const int m = n_ + 1;
    double a[kY * kY], d[kY] = {};
    for (int i = 0; i < n_; ++i)
      for (int j = 0; j < m; ++j) a[i * m + j] = e.a[i * m + j];
    for (int j = 0; j < m; ++j) a[n_ * m + j] = prev[size_t(j)];
    d[n_] = 1;
    if (!linalg::Solve(a, d, m)) return false;
    t.assign(d, d + m);
    const double norm = Norm(t);
    if (!(norm > 0)) return false;
    for (double& v : t) v /= norm;
    return true;
  }
  BranchPoint PointAt(const Vec& y, int p) {
    BranchPoint b;
    b.c = y[size_t(n_)] * scale_;
    b.x.assign(y.begin(), y.begin() + n_);
    Eval e;
    if (Evaluate(y, p, e)) b.multipliers = Multipliers(e.m, n_);
    b.stable = Stable(b.multipliers);
    return b;
  }
  // The test functions at y: 0 fold (the tangent's c), 1 doubling, 2 Neimark-Sacker,
  // 3 det(M - I), which changes sign only at a fold (or where branches cross).
  void Tests(const Vec& y, const Vec& t, int p, double* f) {
    Eval e;
    f[0] = t[size_t(n_)];
    f[1] = f[2] = f[3] = NAN;
    if (!Evaluate(y, p, e)) return;
    double minus[kN * kN];
    for (int i = 0; i < n_ * n_; ++i) minus[i] = e.m[i];
    for (int i = 0; i < n_; ++i) minus[i * n_ + i] -= 1;
    f[3] = linalg::Determinant(minus, n_);
    double plus[kN * kN];
    for (int i = 0; i < n_ * n_; ++i) plus[i] = e.m[i];
    for (int i = 0; i < n_; ++i) plus[i * n_ + i] += 1;
    f[1] = linalg::Determinant(plus, n_);
    f[2] = 1;
    if (n_ >= 2) {
      const auto l = Multipliers(e.m, n_);
      std::complex<double> prod = 1;
      for (size_t i = 0; i < l.size(); ++i)
        for (size_t j = i + 1; j < l.size(); ++j) prod *= l[i] * l[j] - 1.0;
      f[2] = prod.real();
    }
  }
  // The point between ya and yb where test `which` is zero, by false position
  // (Illinois) along the chord; tPrev orients the tangents.
  Vec Locate(const Vec& ya, const Vec& yb, const Vec& tPrev, int p, int which, double fa,
             double fb) {
    Vec chord(ya.size());
    for (size_t i = 0; i < ya.size(); ++i) chord[i] = yb[i] - ya[i];
    double lo = 0, hi = 1;
    Vec best = fabs(fa) < fabs(fb) ? ya : yb;
    int side = 0;
    for (int it = 0; it < 80; ++it) {
      double th = (lo * fb - hi * fa) / (fb - fa);
      if (!(th > lo && th < hi)) th = 0.5 * (lo + hi);
      Vec y(ya.size());
      for (size_t i = 0; i < y.size(); ++i) y[i] = ya[i] + th * chord[i];
      if (Correct(y, chord, p) < 0) break;
      Vec t;
      if (!Tangent(y, p, tPrev, t)) break;
      double f[4];
      Tests(y, t, p, f);
      const double fv = f[which];
      best = y;
      if (fv == 0 || !std::isfinite(fv)) break;
      if ((fv < 0) == (fa < 0)) {
        lo = th;
        fa = fv;
        if (side == -1) fb /= 2;
        side = -1;
      } else {
        hi = th;
        fb = fv;
        if (side == 1) fa /= 2;
        side = 1;
      }
      if ((hi - lo) * Norm(chord) < 1e-15) break;
    }
    return best;
  }
  // max |F^d(x) - x| over d = p/2, relative: small where a branch meets the orbit
  // of half its period.
  double HalfPeriodGap(const Vec& y, int p) {
    if (p % 2) return INFINITY;
    map_.SetConstant(y[size_t(n_)] * scale_);
    double fx[kN];
    if (!map_.Iterate(y.data(), p / 2, fx)) return INFINITY;
    double d = 0, size = 1;
    for (int i = 0; i < n_; ++i) {
      d = std::max(d, std::fabs(fx[i] - y[size_t(i)]));
      size = std::max(size, std::fabs(y[size_t(i)]));
    }
    return d / size;
  }
  // One direction from y along t; the points after y are appended.
  void Trace(int branch, Vec y, Vec t, int p, std::vector<BranchPoint>& out, bool doubled = false);
  bool OnBranch(const PeriodicOrbit& o, double c);
  void StartSeed(const PeriodicOrbit& o, double c);
  void Follow(const Job& job);

  CycleMap& map_;
  const ContinuationSettings& s_;
  const std::atomic<bool>* stop_;
  const BranchTraced* traced_;
  const int n_;
  const double scale_;
  ContinuationResult r_;
  std::deque<Job> jobs_;
};

void Tracer::Trace(int branch, Vec y, Vec t, int p, std::vector<BranchPoint>& out, bool doubled) {
  const double umin = s_.cmin / scale_, umax = s_.cmax / scale_;
  const size_t m = size_t(n_ + 1);
  double h = std::min(1e-3, s_.stepMax), f[4], fn[4];
  Tests(y, t, p, f);
  if (doubled) f[3] = NAN;  // a multiplier of exactly +1 there: its sign is noise
  for (int step = 0; step < s_.stepsMax && !Stopped(); ++step) {
    Vec yn(m), tn;
    int its = -1;
    while (h >= 1e-10) {
      for (size_t i = 0; i < m; ++i) yn[i] = y[i] + h * t[i];
      its = Correct(yn, t, p);
      // Accepted only where the curve bends little over the step: the corrector's
      // move small against the step, the tangent turned by a few degrees. Long
      // cycles' branches lie close together; a longer step would jump between them.
      Vec d(m);
      for (size_t i = 0; i < m; ++i) d[i] = yn[i] - y[i] - h * t[i];
      if (its > 0 && Norm(d) < 0.1 * h && Tangent(yn, p, t, tn) && Dot(tn, t) > 0.99) {
        // A multiplier through +1 with no turn in c: the step went past the
        // narrow tip of a fold onto the branch beyond it (the coordinates
        // followed are one point of the cycle, the others may bend sharply).
        Tests(yn, tn, p, fn);
        if (!(f[3] * fn[3] < 0 && f[0] * fn[0] >= 0)) break;
      }
      its = -1;
      h /= 2;
    }
    if (its < 0) return;  // the curve ends or is lost: no finite orbit nearby
    const double u = yn[m - 1];
    const bool edge = u < umin || u > umax;
    if (edge) {
      // Onto the range's edge, where the branch ends; what lies between is tested
      // as after any step.
      const double at = u < umin ? umin : umax;
      const double th = (at - y[m - 1]) / (u - y[m - 1]);
      Vec ye(m);
      for (size_t i = 0; i < m; ++i) ye[i] = y[i] + th * (yn[i] - y[i]);
      Vec normal(m, 0.0);
      normal[m - 1] = 1;
      if (Correct(ye, normal, p) <= 0 || !Tangent(ye, p, t, tn)) return;
      yn = ye;
      Tests(yn, tn, p, fn);
    }
    if (f[0] * fn[0] < 0) {
      const Vec yf = Locate(y, yn, t, p, 0, f[0], fn[0]);
      if (HalfPeriodGap(yf, p) < 1e-6) {
        out.push_back(PointAt(yf, p));
        return;  // met the orbit it doubles
      }
      r_.specials.push_back({SpecialKind::kFold, branch, p, PointAt(yf, p)});
    }
    if (f[1] * fn[1] < 0) {
      const Vec yd = Locate(y, yn, t, p, 1, f[1], fn[1]);
      r_.specials.push_back({SpecialKind::kPeriodDoubling, branch, p, PointAt(yd, p)});
      if (2 * p <= s_.periodMax) {
        Eval e;
        if (Evaluate(yd, p, e)) {
          double plus[kN * kN];
          for (int i = 0; i < n_ * n_; ++i) plus[i] = e.m[i];
          for (int i = 0; i < n_; ++i) plus[i * n_ + i] += 1;
          const Vec v = linalg::NullVector(plus, n_);
          Vec td(m, 0.0);
          for (int i = 0; i < n_; ++i) td[size_t(i)] = v[size_t(i)];
          jobs_.push_back({2 * p, branch, yd, td});
        }
      }
    }
    if (n_ >= 2 && f[2] * fn[2] < 0) {
      const Vec yn2 = Locate(y, yn, t, p, 2, f[2], fn[2]);
      const BranchPoint b = PointAt(yn2, p);
      bool complexPair = false;
      for (const auto& l : b.multipliers)
        complexPair = complexPair || (l.imag() != 0 && std::fabs(std::abs(l) - 1) < 1e-6);
      if (complexPair) r_.specials.push_back({SpecialKind::kNeimarkSacker, branch, p, b});
    }
    out.push_back(PointAt(yn, p));
    if (edge) return;
    y = yn;
    t = tn;
    std::copy(fn, fn + 4, f);
    if (its <= 3) h = std::min(h * 1.6, s_.stepMax);
    else if (its >= 7) h /= 2;
  }
}

bool Tracer::OnBranch(const PeriodicOrbit& o, double c) {
  for (const Branch& b : r_.branches) {
    if (b.period != o.period) continue;
    for (size_t k = 0; k + 1 < b.points.size(); ++k) {
      const BranchPoint &a = b.points[k], &z = b.points[k + 1];
      if ((a.c - c) * (z.c - c) > 0) continue;
      const double th = z.c != a.c ? (c - a.c) / (z.c - a.c) : 0;
      double x[kN];
      for (int i = 0; i < n_; ++i) x[i] = a.x[size_t(i)] + th * (z.x[size_t(i)] - a.x[size_t(i)]);
      map_.SetConstant(c);
      if (NewtonCycle(map_, o.period, x) && OnOrbit(o, x, n_)) return true;
    }
  }
  return false;
}

void Tracer::StartSeed(const PeriodicOrbit& o, double c) {
  Vec y(o.points.begin(), o.points.begin() + n_);
  y.push_back(c / scale_);
  jobs_.push_back({o.period, -1, y, {}});
}

void Tracer::Follow(const Job& job) {
  if (int(r_.branches.size()) >= s_.branchesMax) return;
  const int p = job.period;
  const int index = int(r_.branches.size());
  Branch b;
  b.period = p;
  b.parent = job.parent;
  const size_t m = size_t(n_ + 1);
  if (!job.t.empty()) {
    // A doubled branch from its parent's doubling point.
    b.points.push_back(PointAt(job.y, p));
    r_.branches.push_back(b);
    std::vector<BranchPoint> out;
    Trace(index, job.y, job.t, p, out, true);
    for (auto& q : out) r_.branches[size_t(index)].points.push_back(std::move(q));
    return;
  }
  Vec up(m, 0.0), t;
  up[m - 1] = 1;
  if (!Tangent(job.y, p, up, t)) return;
  r_.branches.push_back(b);
  std::vector<BranchPoint> back, ahead;
  Vec tb = t;
  for (double& v : tb) v = -v;
  const size_t before = r_.specials.size();
  Trace(index, job.y, tb, p, back);
  const size_t mid = r_.specials.size();
  Trace(index, job.y, t, p, ahead);
  // The branch from its far end backwards, through the seed, on to its other end;
  // the specials of the backward half likewise in the order of the points.
  std::reverse(r_.specials.begin() + long(before), r_.specials.begin() + long(mid));
  Branch& whole = r_.branches[size_t(index)];
  for (auto it = back.rbegin(); it != back.rend(); ++it) whole.points.push_back(std::move(*it));
  whole.points.push_back(PointAt(job.y, p));
  for (auto& q : ahead) whole.points.push_back(std::move(q));
}

ContinuationResult Tracer::Run(const double* start) {
  const int k = std::max(1, s_.seedConstants);
  for (int s = 0; s < k && !Stopped(); ++s) {
    const double c = k == 1 ? s_.cmin : s_.cmin + (s_.cmax - s_.cmin) * s / (k - 1);
    map_.SetConstant(c);
    OrbitSearchSettings search = s_.search;
    search.periodMax = std::min(s_.periodMax, s_.seedPeriodMax);
    const std::vector<PeriodicOrbit> found = FindPeriodicOrbits(map_, start, search, stop_);
    for (const PeriodicOrbit& o : found) {
      if (Stopped()) break;
      if (!o.points.empty() && std::isfinite(o.points[0]) && !OnBranch(o, c)) {
        StartSeed(o, c);
        // Each seed's branch and the cascade doubled from it, before the next seed.
        while (!jobs_.empty() && !Stopped()) {
          const Job job = jobs_.front();
          jobs_.pop_front();
          bool known = false;
          if (!job.t.empty())
            for (const Branch& b : r_.branches)
              if (b.period == job.period && !b.points.empty())
                for (const BranchPoint* e : {&b.points.front(), &b.points.back()})
                  known = known || std::fabs(e->c - job.y[size_t(n_)] * scale_) < 1e-7 * scale_;
          if (known) continue;
          const size_t before = r_.branches.size();
          Follow(job);
          if (traced_ && *traced_ && r_.branches.size() > before && !Stopped()) (*traced_)(r_);
        }
      }
    }
  }
  r_.stopped = Stopped();
  std::stable_sort(r_.specials.begin(), r_.specials.end(),
                   [](const SpecialPoint& a, const SpecialPoint& b) { return a.branch < b.branch; });
  return r_;
}

}  // namespace

ContinuationResult ContinueOrbits(CycleMap& map, const double* start,
                                  const ContinuationSettings& settings,
                                  const std::atomic<bool>* stop, const BranchTraced* traced) {
  const double keep = map.Constant();
  Tracer t(map, settings, stop, traced);
  ContinuationResult r = t.Run(start);
  map.SetConstant(keep);
  return r;
}

std::vector<Cascade> Cascades(const ContinuationResult& r) {
  std::vector<Cascade> out;
  for (size_t b = 0; b < r.branches.size(); ++b) {
    if (r.branches[b].parent >= 0) continue;
    Cascade c;
    // Down the chain: each branch's first doubling starts the next.
    int cur = int(b);
    while (cur >= 0) {
      int next = -1;
      for (const SpecialPoint& s : r.specials)
        if (s.branch == cur && s.kind == SpecialKind::kPeriodDoubling) {
          c.doublings.push_back(s.at.c);
          // The branch doubled there starts at this very point.
          for (size_t k = 0; k < r.branches.size() && next < 0; ++k)
            if (r.branches[k].parent == cur && !r.branches[k].points.empty() &&
                r.branches[k].points.front().c == s.at.c)
              next = int(k);
          break;
        }
      cur = next;
    }
    if (c.doublings.empty()) continue;
    const size_t n = c.doublings.size();
    c.feigenbaum = n >= 3 ? (c.doublings[n - 2] - c.doublings[n - 3]) /
                                (c.doublings[n - 1] - c.doublings[n - 2])
                          : NAN;
    out.push_back(std::move(c));
  }
  return out;
}
