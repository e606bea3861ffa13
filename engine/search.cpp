#include "engine/search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formula/formel.h"

namespace {

// An orbit beyond this has left for infinity, or will before long.
constexpr double kBound = 1e6;
// The box's cover: the share of a kGrid x kGrid grid over the orbit's projection
// on a plane of two coordinates that the screening steps visit (the best plane).
// A strange attractor of the kinds here covers a tenth or more (Henon's 17 %); a
// cycle of a few points, or one thin curve, much less.
constexpr int kGrid = 32;
constexpr double kMinCover = 0.04;

// The orbit's spread across its main direction against its spread along it, in
// the plane of two coordinates: a cloud that is all but a straight line (which
// fills a good share of a grid on its box when it lies on the diagonal) is too
// thin. A strange attractor's folded bands stand well above this.
constexpr double kMinThickness = 0.02;

const char kVariables[] = "xyz";

// The standard deviations of points (n coordinates each) across and along the
// main axis of the projection on coordinates i and j, as a ratio.
double Thinness(const std::vector<double>& points, int n, int i, int j) {
  const size_t count = points.size() / size_t(n);
  double mx = 0, my = 0;
  for (size_t p = 0; p < points.size(); p += size_t(n))
    mx += points[p + size_t(i)], my += points[p + size_t(j)];
  mx /= double(count);
  my /= double(count);
  double sxx = 0, syy = 0, sxy = 0;
  for (size_t p = 0; p < points.size(); p += size_t(n)) {
    const double dx = points[p + size_t(i)] - mx, dy = points[p + size_t(j)] - my;
    sxx += dx * dx, syy += dy * dy, sxy += dx * dy;
  }
  const double half = (sxx + syy) / 2, det = sxx * syy - sxy * sxy;
  const double d = std::sqrt(std::max(half * half - det, 0.0));
  const double along = half + d, across = std::max(half - d, 0.0);
  return along > 0 ? std::sqrt(across / along) : 0;
}

uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The exponents of the terms of a polynomial of this degree, in the code's order:
// by degree, then by falling powers of x, then of y.
std::vector<std::vector<int>> Terms(int dimension, int degree) {
  std::vector<std::vector<int>> out;
  for (int d = 0; d <= degree; ++d) {
    for (int a = d; a >= 0; --a) {
      if (dimension == 2) {
        out.push_back({a, d - a});
        continue;
      }
      for (int b = d - a; b >= 0; --b) out.push_back({a, b, d - a - b});
    }
  }
  return out;
}

std::string Monomial(const std::vector<int>& powers) {
  std::string m;
  for (size_t i = 0; i < powers.size(); ++i) {
    if (powers[i] == 0) continue;
    if (!m.empty()) m += '*';
    m += kVariables[i];
    if (powers[i] > 1) m += '^' + std::to_string(powers[i]);
  }
  return m;
}

bool Within(const double* x, int n) {
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(x[i]) <= kBound)) return false;
  return true;
}

}  // namespace

const std::vector<SearchKindInfo>& SearchKinds() {
  static const std::vector<SearchKindInfo> kinds = {
      {SearchKind::kQuadratic2D, "quadratic2d", 'E', 2, 2, false},
      {SearchKind::kCubic2D, "cubic2d", 'F', 2, 3, false},
      {SearchKind::kQuadratic3D, "quadratic3d", 'I', 3, 2, false},
      {SearchKind::kFlow3D, "flow3d", 'O', 3, 2, true},
  };
  return kinds;
}

const SearchKindInfo* FindSearchKind(const std::string& name) {
  for (const SearchKindInfo& k : SearchKinds())
    if (name == k.name) return &k;
  return nullptr;
}

const SearchKindInfo* KindOfCode(const std::string& code) {
  for (const SearchKindInfo& k : SearchKinds())
    if (!code.empty() && code[0] == k.letter) return &k;
  return nullptr;
}

int CoefficientCount(const SearchKindInfo& kind) {
  return kind.dimension * int(Terms(kind.dimension, kind.degree).size());
}

std::string CandidateCode(const SearchKindInfo& kind, uint64_t seed, uint64_t k) {
  uint64_t state = Mix(Mix(seed + 0x9E3779B97F4A7C15ull) ^ (k * 0xD1B54A32D192ED03ull + 1));
  std::string code(1, kind.letter);
  const int n = CoefficientCount(kind);
  for (int i = 0; i < n; ++i) {
    state += 0x9E3779B97F4A7C15ull;
    const uint64_t r = Mix(state) >> 32;
    code += char('A' + int((r * kCoefficientValues) >> 32));
  }
  return code;
}

std::vector<std::string> CodeFormulas(const std::string& code) {
  const SearchKindInfo* kind = KindOfCode(code);
  if (!kind || int(code.size()) != 1 + CoefficientCount(*kind)) return {};
  const std::vector<std::vector<int>> terms = Terms(kind->dimension, kind->degree);
  std::vector<std::string> formulas;
  size_t next = 1;
  for (int f = 0; f < kind->dimension; ++f) {
    std::string body;
    for (const std::vector<int>& powers : terms) {
      const char c = code[next++];
      if (c < 'A' || c >= 'A' + kCoefficientValues) return {};
      const int tenths = (c - 'A') - 12;  // -12..12
      if (tenths == 0) continue;
      const std::string m = Monomial(powers);
      const int whole = std::abs(tenths);
      std::string term = tenths < 0 ? "-" : body.empty() ? "" : "+";
      if (m.empty() || whole != 10) {
        term += std::to_string(whole / 10) + "." + std::to_string(whole % 10);
        if (!m.empty()) term += '*';
      }
      term += m;
      body += term;
    }
    formulas.push_back(std::string(1, kVariables[f]) + (kind->flow ? "'=" : "=") +
                       (body.empty() ? "0" : body));
  }
  return formulas;
}

namespace {

// Whether a flow's chaos is the differential equation's and not its step's: RK4
// at the search's step and at half of it (over the same time) both find the
// largest exponent above the threshold, the two agree within a fifth, and the
// exponent nearest 0 (the one along the orbit) is nearer 0 than half the largest.
bool ChaoticAsAFlow(const StepSource& s, const SearchOutcome& out, const SearchSettings& settings) {
  StepSource rk = s;
  rk.integrator = Integrator::kRk4;
  LyapunovSettings whole;
  whole.steps = settings.spectrumSteps;
  whole.transient = 0;
  whole.dt = settings.dt;
  const LyapunovResult at = settings.integrator == Integrator::kRk4
                                ? out.spectrum
                                : LyapunovSpectrum(rk, out.start, whole);
  LyapunovSettings halved = whole;
  halved.dt = settings.dt / 2;
  halved.steps = 2 * whole.steps;
  const LyapunovResult half = LyapunovSpectrum(rk, out.start, halved);
  for (const LyapunovResult* r : {&at, &half}) {
    if (!r->ok || !(r->exponents[0] >= settings.minLyapunov)) return false;
    if (!(std::fabs(r->zeroExponent) < 0.5 * r->exponents[0])) return false;
  }
  const double a = at.exponents[0], b = half.exponents[0];
  return std::fabs(a - b) <= 0.2 * std::max(a, b);
}

}  // namespace

namespace {

bool Finite(const double* x, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) return false;
  return true;
}

// The formulas parsed as the program parses them, on lists of this object's own,
// freed whatever the verdict.
struct Parsed {
  HVARCONSTLIST list = CREATEVARCONSTLIST();
  HNODEBUFFER buffers[3] = {};
  StepSource source;
  bool ok = false;
  Parsed(const SearchKindInfo& kind, const std::vector<std::string>& formulas,
         const SearchSettings& settings) {
    const int n = kind.dimension;
    if (int(formulas.size()) != n) return;
    source.count = n;
    source.flow = kind.flow;
    ok = true;
    for (int i = 0; i < n; ++i) {
      buffers[i] = CREATENODEBUFFER();
      std::string text = formulas[i];
      ok = ok && MAKETREE(text.data(), list, buffers[i]) != 0;
      source.trees[i] = NodeCells(buffers[i]);
      source.letters[i] = formulas[i][0];
    }
    source.list = VarConstCells(list);
    source.integrator = settings.integrator;
    source.tolerance = settings.tolerance;
  }
  ~Parsed() {
    for (HNODEBUFFER b : buffers) DELETENODEBUFFER(b);
    DELETEVARCONSTLIST(list);
  }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
};

// Steps of the screen's orbit between its bound tests.
constexpr uint64_t kChunk = 50;
// The orbit's first chunk runs on the compiled program: most candidates leave
// within it, sooner than machine code could be made for them.
constexpr uint64_t kCompiledSteps = kChunk;

// The screen's transient: the orbit alone, first on the compiled program, then in
// machine code. The same bits as the tangent orbit's own (every path gives them),
// so the step at which it fails or leaves the bound is the same too.
class ScreenOrbit {
 public:
  ScreenOrbit(const StepSource& s, double dt, StepPath path) : s_(s), dt_(dt), path_(path) {
    stepper_.Load(s_, StepPath::kCompiled, false);
  }
  // steps steps from x, each after the others into record (steps * n); false when
  // one of them leaves the finite numbers (the step's point is then the last).
  bool Run(double* x, uint64_t steps, double* record) {
    const int n = s_.count;
    if (!fast_ && path_ == StepPath::kJit && taken_ >= kCompiledSteps) {
      stepper_.Load(s_, StepPath::kJit, false);
      fast_ = true;
    }
    stepper_.RunPoints(x, dt_, steps, record);
    taken_ += steps;
    for (uint64_t k = 0; k < steps; ++k)
      if (!Finite(record + k * uint64_t(n), n)) return false;
    return true;
  }

 private:
  const StepSource& s_;
  double dt_;
  StepPath path_;
  Stepper stepper_;
  bool fast_ = false;
  uint64_t taken_ = 0;
};

bool Screened(const SearchKindInfo& kind, const StepSource& s, const SearchSettings& settings,
              StepPath path, SearchOutcome& out, std::vector<double>& points) {
  const int n = kind.dimension;
  // dopri5 orbits keep state of their own between steps: the tangent orbit's alone.
  const bool alone = path != StepPath::kReference && !(s.flow && s.integrator == Integrator::kDopri5);
  double start[3] = {kSearchStart, kSearchStart, kSearchStart};
  points.resize(size_t(settings.screenSteps) * size_t(n));
  if (alone) {
    // The transient without a tangent, tested as the tangent orbit would test it:
    // three candidates in four leave the bound or the numbers in it.
    ScreenOrbit orbit(s, settings.dt, path);
    double x[3];
    std::memcpy(x, start, sizeof x);
    double chunk[kChunk * 3];
    for (uint64_t done = 0; done < settings.transient; done += kChunk)
      if (!orbit.Run(x, std::min(kChunk, settings.transient - done), chunk) || !Within(x, n))
        return false;  // diverges
    std::memcpy(out.start, x, sizeof(double) * size_t(n));
  }
  // The screening steps with the largest exponent by the tangent orbit (exact
  // derivatives on the compiled program: making machine code for them would
  // cost more than their 2000 steps).
  TangentOrbit orbit;
  orbit.Load(s, settings.dt, 1, StepPath::kCompiled);
  if (!alone) {
    orbit.Start(start);
    for (uint64_t done = 0; done < settings.transient; done += kChunk)
      if (!orbit.Transient(std::min(kChunk, settings.transient - done)) ||
          !Within(orbit.Point(), n))
        return false;
    std::memcpy(out.start, orbit.Point(), sizeof(double) * size_t(n));
  }
  orbit.Start(out.start);
  for (uint64_t k = 0; k < settings.screenSteps; ++k) {
    if (!orbit.Step() || !Within(orbit.Point(), n)) return false;
    std::memcpy(points.data() + k * uint64_t(n), orbit.Point(), sizeof(double) * size_t(n));
  }
  out.verdict = Verdict::kSettles;
  if (!(orbit.Exponents()[0] >= settings.minLyapunov)) return false;

  // The cover of its box.
  double lo[3], hi[3];
  for (int i = 0; i < n; ++i) lo[i] = hi[i] = points[size_t(i)];
  for (size_t p = 0; p < points.size(); p += size_t(n))
    for (int i = 0; i < n; ++i) {
      lo[i] = std::min(lo[i], points[p + size_t(i)]);
      hi[i] = std::max(hi[i], points[p + size_t(i)]);
    }
  double best = 0;
  std::vector<uint8_t> grid(kGrid * kGrid);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      if (!(hi[i] - lo[i] > 1e-9 * (1 + std::fabs(lo[i]))) ||
          !(hi[j] - lo[j] > 1e-9 * (1 + std::fabs(lo[j]))))
        continue;
      if (Thinness(points, n, i, j) < kMinThickness) continue;
      std::fill(grid.begin(), grid.end(), 0);
      int hit = 0;
      for (size_t p = 0; p < points.size(); p += size_t(n)) {
        const int gx =
            std::min(kGrid - 1, int((points[p + size_t(i)] - lo[i]) / (hi[i] - lo[i]) * kGrid));
        const int gy =
            std::min(kGrid - 1, int((points[p + size_t(j)] - lo[j]) / (hi[j] - lo[j]) * kGrid));
        uint8_t& cell = grid[size_t(gy * kGrid + gx)];
        hit += cell == 0;
        cell = 1;
      }
      best = std::max(best, double(hit) / (kGrid * kGrid));
    }
  if (best < kMinCover) {
    out.verdict = Verdict::kTooSmall;
    return false;
  }
  out.verdict = Verdict::kHit;
  return true;
}

}  // namespace

SearchOutcome ScreenCandidate(const SearchKindInfo& kind, const std::vector<std::string>& formulas,
                              const SearchSettings& settings, StepPath path) {
  SearchOutcome out;
  const Parsed parsed(kind, formulas, settings);
  std::vector<double> points;
  if (parsed.ok) Screened(kind, parsed.source, settings, path, out, points);
  return out;
}

SearchOutcome JudgeCandidate(const SearchKindInfo& kind, const std::vector<std::string>& formulas,
                             const SearchSettings& settings) {
  SearchOutcome out;
  const int n = kind.dimension;
  const Parsed parsed(kind, formulas, settings);
  std::vector<double> points;
  if (!parsed.ok || !Screened(kind, parsed.source, settings, StepPath::kJit, out, points))
    return out;
  const StepSource& s = parsed.source;

  // A hit so far: the whole spectrum from the start on the attractor.
  LyapunovSettings full;
  full.steps = settings.spectrumSteps;
  full.transient = 0;
  full.dt = settings.dt;
  out.spectrum = LyapunovSpectrum(s, out.start, full);
  if (!out.spectrum.ok) {
    out.verdict = Verdict::kDiverges;
  } else if (!(out.spectrum.exponents[0] >= settings.minLyapunov)) {
    out.verdict = Verdict::kSettles;
  } else if (kind.flow && !ChaoticAsAFlow(s, out, settings)) {
    out.verdict = Verdict::kSettles;  // chaos of the step, not of the flow
  } else {
    // The view's run, step by step as the view takes them, must stay bounded too.
    Stepper view;
    view.Load(s);
    double x[3];
    std::memcpy(x, out.start, sizeof x);
    out.verdict = Verdict::kHit;
    for (uint64_t k = 0; k < settings.pictureSteps && out.verdict == Verdict::kHit; ++k) {
      view.Step(x, settings.dt);
      if (!Within(x, n)) out.verdict = Verdict::kDiverges;
    }
  }
  return out;
}
