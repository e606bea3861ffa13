#include "engine/lyapunov.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>

namespace {

bool Finite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

OwnedStep::OwnedStep(const StepSource& s) : source_(s) {
  for (int i = 0; i < compiled::kMaxFormulas; ++i) {
    if (i < s.count && s.trees[i]) {
      std::memcpy(trees_[i], s.trees[i], sizeof trees_[i]);
      source_.trees[i] = trees_[i];
    } else {
      source_.trees[i] = nullptr;
    }
  }
  if (s.list) std::memcpy(list_, s.list, sizeof list_);
  source_.list = list_;
}

void TangentOrbit::Load(const StepSource& s, double dt, int vectors, StepPath limit) {
  StepSource field = s;
  field.flow = false;  // evaluates the formulas: a flow's derivatives
  stepper_.Load(field, limit);
  tangent_.Load(field);
  n_ = stepper_.Count();
  flow_ = s.flow;
  dt_ = dt;
  method_ = s.flow ? s.integrator : Integrator::kEuler;
  tolerance_ = s.tolerance;
  vectors_ = std::clamp(vectors, n_ > 0 ? 1 : 0, n_);
  // A map's, Euler's or RK4's step of the orbit and its vectors is one call.
  if (method_ != Integrator::kDopri5 && vectors_ > 0)
    tangent_.PrepareSteps(!flow_                          ? jit::Scheme::kMap
                          : method_ == Integrator::kEuler ? jit::Scheme::kEuler
                                                          : jit::Scheme::kRk4,
                          vectors_, limit);
}

void TangentOrbit::Start(const double* point) {
  for (int i = 0; i < n_; ++i) x_[i] = point[i];
  for (int k = 0; k < vectors_; ++k) {
    for (int i = 0; i < n_; ++i) q_[k * n_ + i] = i == k ? 1.0 : 0.0;
    mantissa_[k] = 1;
    exponent_[k] = 0;
    vanished_[k] = false;
  }
  measured_ = taken_ = failed_ = 0;
  measuredTime_ = 0;
  tangentFailed_ = false;
  if (method_ == Integrator::kDopri5) {
    if (!dopri_) dopri_ = std::make_unique<integrate::Dopri5<kSystem>>();
    dopri_->Start(x_, n_, n_);
  }
}

void TangentOrbit::Accumulate(int k, double stretch) {
  // The product runs on in one double and is taken apart only when it nears the
  // ends of the doubles' range, so a step costs one multiplication. A stretch
  // itself that far out is taken apart first.
  constexpr double kLow = 0x1p-400, kHigh = 0x1p400;
  int e = 0;
  if (!(stretch >= kLow && stretch <= kHigh)) {
    stretch = std::frexp(stretch, &e);
    exponent_[k] += e;
  }
  double m = mantissa_[k] * stretch;
  if (!(m >= kLow && m <= kHigh)) {
    m = std::frexp(m, &e);
    exponent_[k] += e;
  }
  mantissa_[k] = m;
}

template <int n>
void TangentOrbit::Evaluate(const double* at, double* out) {
  for (int i = 0; i < n; ++i) out[i] = at[i];
  stepper_.Run(out, dt_, 1);
}

bool TangentOrbit::Advance(const double* f, int n) {
  if (flow_)
    for (int i = 0; i < n; ++i) x_[i] = x_[i] + dt_ * f[i];
  else
    for (int i = 0; i < n; ++i) x_[i] = f[i];
  if (Finite(x_, n)) return true;
  failed_ = taken_;
  return false;
}

bool TangentOrbit::Transient(uint64_t steps) {
  if (failed_) return false;
  if (method_ != Integrator::kEuler) {
    for (uint64_t k = 0; k < steps; ++k)
      if (!AdvanceScheme()) return false;
    return true;
  }
  double f[compiled::kMaxFormulas];
  for (uint64_t k = 0; k < steps; ++k) {
    Evaluate<compiled::kMaxFormulas>(x_, f);
    ++taken_;
    if (!Advance(f, n_)) return false;
  }
  return true;
}


void TangentOrbit::TangentOf(const double* x, const double* q, double* out) {
  double f[compiled::kMaxFormulas];
  tangent_.Evaluate(x, q, 1, f, out);
}

void TangentOrbit::Field(const double* y, double* out) {
  // The values are the compiled program's bits, as the stepper's are.
  tangent_.Evaluate(y, y + n_, vectors_, out, out + n_);
}

bool TangentOrbit::AdvanceScheme() {
  auto field = [this](const double* y, double* out) { stepper_.Evaluate(y, out); };
  ++taken_;
  if (method_ == Integrator::kRk4) {
    integrate::Rk4Step<compiled::kMaxFormulas>(field, x_, n_, dt_);
  } else {
    dopri_->n = n_;  // the orbit alone
    dopri_->Output(field, dt_, tolerance_, x_);
  }
  if (Finite(x_, n_)) return true;
  failed_ = taken_;
  return false;
}

void TangentOrbit::Replace(double* q, const double* basis, int k) {
  const int n = n_;
  vanished_[k] = true;
  int best = 0;
  double bestRest = -1;
  for (int e = 0; e < n; ++e) {
    double rest = 1;
    for (int j = 0; j < k; ++j) rest -= basis[j * n + e] * basis[j * n + e];
    if (rest > bestRest) bestRest = rest, best = e;
  }
  for (int i = 0; i < n; ++i) q[i] = i == best ? 1.0 : 0.0;
  for (int j = 0; j < k; ++j) {
    const double dot = basis[j * n + best];
    for (int i = 0; i < n; ++i) q[i] -= dot * basis[j * n + i];
  }
  double rn = 0;
  for (int i = 0; i < n; ++i) rn += q[i] * q[i];
  rn = std::sqrt(rn);
  for (int i = 0; i < n; ++i) q[i] /= rn;
}

// Inline, so that with n and the vectors known the vectors stay in registers
// from one to the next.
template <int N>
[[gnu::always_inline]] inline bool TangentOrbit::Renormalise(double* q, const double* basis,
                                                             int k, double unit) {
  const int n = N ? N : n_;
  for (int j = 0; j < k; ++j) {
    double dot = 0;
    for (int i = 0; i < n; ++i) dot += q[i] * basis[j * n + i];
    for (int i = 0; i < n; ++i) q[i] -= dot * basis[j * n + i];
  }
  double norm = 0;
  for (int i = 0; i < n; ++i) norm += q[i] * q[i];
  norm = std::sqrt(norm);
  if (!std::isfinite(norm)) {
    failed_ = taken_;
    tangentFailed_ = true;
    return false;
  }
  if (norm == 0) [[unlikely]] {
    Replace(q, basis, k);
    return true;
  }
  Accumulate(k, norm * unit);
  const double invNorm = 1.0 / norm;
  for (int i = 0; i < n; ++i) q[i] *= invNorm;
  return true;
}

bool TangentOrbit::StepDopri() {
  const int n = n_, total = n_ + vectors_ * n_;
  auto field = [this](const double* y, double* out) { Field(y, out); };
  ++taken_;
  // dopri5: the vectors join the orbit's system at the first measured step, and
  // are made orthonormal after each internal step (the step's first stage, f and
  // J q at the new point, follows them).
  integrate::Dopri5<kSystem>& d = *dopri_;
  if (d.n != total) {
    d.n = total;
    std::memcpy(d.y + n, q_, sizeof(double) * size_t(vectors_ * n));
    if (d.started)
      for (int k = 0; k < vectors_; ++k) TangentOf(d.y, d.y + n + k * n, d.k1 + n + k * n);
  }
  bool ok = true;
  auto renormalise = [&](integrate::Dopri5<kSystem>& s) {
    double basis[kSystem];
    for (int k = 0; k < vectors_ && ok; ++k) {
      double* q = s.y + n + k * n;
      ok = Renormalise<0>(q, basis, k, 1.0);
      std::memcpy(basis + k * n, q, sizeof(double) * size_t(n));
      TangentOf(s.y, q, s.k1 + n + k * n);
    }
    measuredTime_ += s.hLast;
  };
  double out[kSystem];
  d.Output(field, dt_, tolerance_, out, renormalise);
  if (!ok) return false;
  std::memcpy(x_, out, sizeof(double) * size_t(n));
  if (!Finite(x_, n)) {
    failed_ = taken_;
    return false;
  }
  std::memcpy(q_, d.y + n, sizeof(double) * size_t(vectors_ * n));
  ++measured_;
  return true;
}

template <int N, int V>
bool TangentOrbit::StepVectors() {
  const int n = N ? N : n_, vectors = V ? V : vectors_;
  const bool rk4 = method_ == Integrator::kRk4;
  // A map's point stays where it was when a vector fails.
  double before[compiled::kMaxFormulas];
  std::memcpy(before, x_, sizeof(double) * size_t(n));
  // The step of the point and each vector's image under the tangent map (x + dt f
  // and q + dt J q for Euler, the variational equation through RK4's stages) in
  // one call, in place; then Gram-Schmidt against the images already made
  // orthonormal, which are the vectors before it.
  tangent_.StepTangents(x_, q_, dt_);
  ++taken_;
  if (rk4 && !Finite(x_, n)) {
    failed_ = taken_;
    return false;
  }
  for (int k = 0; k < vectors; ++k)
    if (!Renormalise<N>(q_ + k * n, q_, k, 1.0)) {
      if (!rk4) std::memcpy(x_, before, sizeof(double) * size_t(n));  // a map's
      return false;
    }
  if (rk4) {
    measuredTime_ += dt_;
  } else if (!Finite(x_, n)) {
    failed_ = taken_;
    return false;
  }
  ++measured_;
  return true;
}

bool TangentOrbit::Step() {
  if (failed_ || n_ < 1) return false;
  if (method_ == Integrator::kDopri5) return StepDopri();
  // The common sizes with their loops unrolled (the same operations): the whole
  // spectrum or the largest exponent of up to four coordinates.
  const bool all = vectors_ == n_, one = vectors_ == 1;
  switch (n_) {
    case 1: return StepVectors<1, 1>();
    case 2: return all ? StepVectors<2, 2>() : StepVectors<2, 1>();
    case 3: return all ? StepVectors<3, 3>() : one ? StepVectors<3, 1>() : StepVectors<3, 0>();
    case 4: return all ? StepVectors<4, 4>() : one ? StepVectors<4, 1>() : StepVectors<4, 0>();
    default: return StepVectors<0, 0>();
  }
}

std::vector<double> TangentOrbit::LogSums() const {
  std::vector<double> out(static_cast<size_t>(vectors_));
  for (int k = 0; k < vectors_; ++k)
    out[size_t(k)] = vanished_[k] ? -std::numeric_limits<double>::infinity()
                                  : std::log(mantissa_[k]) + double(exponent_[k]) * std::log(2.0);
  return out;
}

double TangentOrbit::Measured() const {
  return method_ == Integrator::kDopri5 ? measuredTime_
         : flow_                         ? double(measured_) * dt_
                                         : double(measured_);
}

std::vector<double> TangentOrbit::Exponents() const {
  std::vector<double> out(size_t(vectors_), std::numeric_limits<double>::quiet_NaN());
  if (measured_ == 0) return out;
  const double per = method_ == Integrator::kDopri5 ? measuredTime_
                     : flow_                         ? double(measured_) * dt_
                                                     : double(measured_);
  for (int k = 0; k < vectors_; ++k)
    out[size_t(k)] = vanished_[k]
                         ? -std::numeric_limits<double>::infinity()
                         : (std::log(mantissa_[k]) + double(exponent_[k]) * std::log(2.0)) / per;
  return out;
}

LyapunovResult LyapunovSpectrum(const StepSource& s, const double* start,
                                const LyapunovSettings& settings, const std::atomic<bool>* stop,
                                std::atomic<uint64_t>* progress) {
  LyapunovResult r;
  r.perTime = s.flow;
  TangentOrbit orbit;
  orbit.Load(s, settings.dt, s.count);
  if (orbit.Count() == 0) return r;
  orbit.Start(start);
  // In pieces, so that a stop is seen soon.
  constexpr uint64_t kPiece = 4096;
  auto stopped = [&] {
    if (progress) progress->store(orbit.Taken(), std::memory_order_relaxed);
    return stop && stop->load(std::memory_order_relaxed);
  };
  for (uint64_t done = 0; done < settings.transient; done += kPiece) {
    if (stopped()) {
      r.stopped = true;
      return r;
    }
    if (!orbit.Transient(std::min(kPiece, settings.transient - done))) {
      r.failedStep = orbit.Failed();
      return r;
    }
  }
  // Batch b ends after step ends(b); each batch's estimate is its own part of the
  // sums over its own part of the steps or time.
  const uint64_t batches = std::min<uint64_t>(std::max<uint32_t>(settings.batches, 1), settings.steps);
  std::vector<std::vector<double>> batchRates;
  std::vector<double> lastSums(size_t(orbit.Count()), 0.0);
  double lastMeasured = 0;
  uint64_t nextBatch = 1;
  auto batchEnd = [&](uint64_t b) { return settings.steps * b / std::max<uint64_t>(batches, 1); };
  uint64_t nextEnd = batchEnd(nextBatch);
  const bool tracing = settings.trace && settings.traceEvery > 0;
  auto sorted = [](std::vector<double> e) {
    std::sort(e.begin(), e.end(), std::greater<double>());
    return e;
  };
  for (uint64_t done = 0; done < settings.steps; ++done) {
    if (done % kPiece == 0 && stopped()) {
      r.stopped = true;
      return r;
    }
    if (!orbit.Step()) {
      r.failedStep = orbit.Failed();
      r.tangentFailed = orbit.TangentFailed();
      return r;
    }
    const uint64_t taken = done + 1;
    if (batches > 0 && taken == nextEnd) {
      const std::vector<double> sums = orbit.LogSums();
      const double measured = orbit.Measured();
      std::vector<double> rates(sums.size());
      for (size_t k = 0; k < sums.size(); ++k)
        rates[k] = (sums[k] - lastSums[k]) / (measured - lastMeasured);
      batchRates.push_back(rates);
      lastSums = sums;
      lastMeasured = measured;
      nextEnd = batchEnd(++nextBatch);
    }
    if (tracing && (taken % settings.traceEvery == 0 || taken == settings.steps))
      settings.trace(taken, sorted(orbit.Exponents()));
  }
  const std::vector<double> raw = orbit.Exponents();
  // The order that sorts the exponents sorts their errors.
  std::vector<size_t> order(raw.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return raw[a] > raw[b]; });
  r.exponents.resize(raw.size());
  r.stderrs.assign(raw.size(), std::numeric_limits<double>::quiet_NaN());
  for (size_t j = 0; j < order.size(); ++j) {
    const size_t k = order[j];
    r.exponents[j] = raw[k];
    const size_t b = batchRates.size();
    if (b < 2 || !std::isfinite(raw[k])) continue;
    double mean = 0, var = 0;
    for (const auto& rates : batchRates) mean += rates[k];
    mean /= double(b);
    for (const auto& rates : batchRates) var += (rates[k] - mean) * (rates[k] - mean);
    var /= double(b - 1);
    r.stderrs[j] = std::sqrt(var / double(b));
  }
  r.kaplanYorke = KaplanYorke(r.exponents);
  if (s.flow && !r.exponents.empty()) {
    r.zeroIndex = 0;
    for (size_t j = 1; j < r.exponents.size(); ++j)
      if (std::fabs(r.exponents[j]) < std::fabs(r.exponents[size_t(r.zeroIndex)]))
        r.zeroIndex = int(j);
    r.zeroExponent = r.exponents[size_t(r.zeroIndex)];
  }
  r.ok = settings.steps > 0;
  return r;
}

double KaplanYorke(const std::vector<double>& sorted) {
  if (sorted.empty() || !(sorted[0] >= 0)) return std::numeric_limits<double>::quiet_NaN();
  double sum = 0;
  for (size_t j = 0; j < sorted.size(); ++j) {
    if (sum + sorted[j] < 0) return double(j) + sum / std::fabs(sorted[j]);
    sum += sorted[j];
  }
  return double(sorted.size());
}
