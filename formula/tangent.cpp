/*
 * Runs compiled formulas on values and tangents side by side and builds whole-step derivatives
 * from that. Load must succeed first; it fills the value registers, the tangent registers and one
 * rule per instruction, which Evaluate then walks in program order. PrepareSteps fixes the scheme,
 * direction count and seeded cell for later steps, and StepDual advances a point with its tangents
 * through Evaluate. StepJacobian feeds identity tangents through such a step, or through dopri5,
 * and reads the matrix off the result. Evaluate writes to the shared registers, so one object
 * cannot serve two calls at once.
 */
#include "formula/tangent.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "formula/derivatives.h"
#include "formula/mathfn.h"

// The schemes' stage arrays are filled up to the system's size before they are
// read; GCC cannot see it through the field.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

using compiled::Instr;
using compiled::Op;

namespace {

// Row stride of t_, whatever m a call uses: register 3's tangent along direction 2 is at 3 * D +
// 2.
constexpr int D = kMaxDirections;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using tangent::PartialValue;
using tangent::Scale;

// Whether a tangent is not 0 along some direction.
inline bool Moves(const double* t, int m) {
  // NaN compares unequal to 0, so a NaN tangent counts as moving and its partial is still
  // evaluated; -0 counts as still.
  for (int k = 0; k < m; ++k)
    if (t[k] != 0) return true;
  return false;
}

}  // namespace

bool TangentProgram::Load(const StepSource& s) {
  n_ = s.count < 1 ? 0 : s.count > compiled::kMaxFormulas ? compiled::kMaxFormulas : s.count;
  flow_ = s.flow;
  ok_ = n_ > 0 && s.list && program_.Compile(s.trees, n_, s.list);
  for (int i = 0; i < compiled::kMaxFormulas; ++i) {
    const unsigned char c = static_cast<unsigned char>(s.letters[i]);
    bind_[i] = i < n_ && c >= 'a' && c <= 'z' ? c - 'a' : -1;
  }
  if (!ok_) return false;
  v_.assign(size_t(program_.Registers()), 0.0);
  program_.InitRegisters(v_.data());
  // The first kListCells registers are the list cells, so this puts the current list values there
  // after InitRegisters has filled the array.
  for (int i = 0; i < kListCells; ++i) v_[size_t(i)] = s.list[i].dValue;
  t_.assign(size_t(program_.Registers()) * D, 0.0);  // cells and folded values stay 0
  rules_.clear();
  for (const Instr& in : program_.Code()) rules_.push_back(tangent::RuleOf(in));
  // Step code belongs to the program it was generated from. With stepDirections_ at 0, PreparedFor
  // fails for every valid m until PrepareSteps runs again.
  code_.reset();
  stepDirections_ = 0;
  return true;
}

// Drops the old preparation before checking the arguments, so after a false return StepTangents
// leaves x and q untouched. A null code_ is no failure: steps then go through StepDual.
bool TangentProgram::PrepareSteps(jit::Scheme scheme, int m, StepPath limit, int seedCell) {
  code_.reset();
  stepDirections_ = 0;
  if (!ok_ || m < 1 || m > D || seedCell >= kListCells) return false;
  scheme_ = scheme;
  stepDirections_ = m;
  seedCell_ = seedCell < 0 ? -1 : seedCell;
  if (limit == StepPath::kJit && JitAvailable())
    code_ = jit::TangentCode::Generate(program_, bind_, scheme, m, seedCell_);
  return true;
}

void TangentProgram::StepDual(double* x, double* q, double dt) {
  const int n = n_, m = stepDirections_;
  if (m < 1) return;
  double seed[D] = {};
  // Only the last direction moves the seeded cell; Evaluate ignores this array when cell is -1.
  seed[m - 1] = 1.0;
  const int cell = seedCell_;
  constexpr int kSystem = compiled::kMaxFormulas * (kMaxDirections + 1);
  if (scheme_ == jit::Scheme::kRk4) {
    // The point, then its vectors: one system for integrate::Rk4Step.
    double y[kSystem];
    std::memcpy(y, x, sizeof(double) * size_t(n));
    std::memcpy(y + n, q, sizeof(double) * size_t(m * n));
    auto field = [&](const double* at, double* out) {
      Evaluate(at, at + n, m, out, out + n, cell, seed);
    };
    integrate::Rk4Step<kSystem>(field, y, n + m * n, dt);
    std::memcpy(x, y, sizeof(double) * size_t(n));
    std::memcpy(q, y + n, sizeof(double) * size_t(m * n));
    return;
  }
  // Separate buffers, because every formula must see the old point: x and q are overwritten only
  // once all values and tangents are known.
  double f[compiled::kMaxFormulas], df[compiled::kMaxFormulas * D];
  Evaluate(x, q, m, f, df, cell, seed);
  if (scheme_ == jit::Scheme::kEuler) {
    for (int i = 0; i < n; ++i) x[i] = x[i] + dt * f[i];
    for (int j = 0; j < m * n; ++j) q[j] = q[j] + dt * df[j];
    return;
  }
  std::memcpy(x, f, sizeof(double) * size_t(n));
  std::memcpy(q, df, sizeof(double) * size_t(m * n));
}

void TangentProgram::Evaluate(const double* x, const double* dx, int m, double* f, double* df,
                              int seedCell, const double* seedTangent) {
  const int n = n_;
  if (!ok_) {
    for (int i = 0; i < n; ++i) f[i] = kNaN;
    for (int k = 0; k < m * n; ++k) df[k] = kNaN;
    return;
  }
  double* v = v_.data();
  double* T = t_.data();
  // Ascending order lets the last formula win when two bind one letter. With formulas 0 and 1 both
  // binding x, the cell ends up with x[1] and its tangents, so x[0] has no influence and its
  // derivatives come out 0.
  for (int i = 0; i < n; ++i)
    if (bind_[i] >= 0) {
      v[bind_[i]] = x[i];
      for (int k = 0; k < m; ++k) T[size_t(bind_[i]) * D + k] = dx[k * n + i];
    }
  // Comes after the binding, so a seeded cell that is also bound takes the seed as its tangent,
  // not the coordinate's.
  if (seedCell >= 0)
    for (int k = 0; k < m; ++k) T[size_t(seedCell) * D + k] = seedTangent[k];
  const Instr* code = program_.Code().data();
  for (size_t c = 0; c < rules_.size(); ++c) {
    const Instr& in = code[c];
    const tangent::Rule& rule = rules_[c];
    const double a = v[in.a], b = v[in.b];
    const double* ta = T + size_t(in.a) * D;
    const double* tb = T + size_t(in.b) * D;
    double* td = T + size_t(in.dst) * D;
    double r;
    switch (in.op) {
      case Op::kAdd: r = a + b; break;
      case Op::kSub: r = a - b; break;
      case Op::kMul: r = a * b; break;
      case Op::kDiv: r = a / b; break;
      case Op::kNeg: r = -a; break;
      case Op::kSquare: r = compiled::CompiledSquare(a); break;
      case Op::kPow: r = mathfn::Pow(a, b); break;
      case Op::kCall1: r = in.f->unary(a); break;
      case Op::kCall2: r = in.f->binary(a, b); break;
      default: r = compiled::Apply(in.op, a, b, in.n); break;
    }
    // Every form computes td[k] from ta[k] and tb[k] alone, and a, b and r are local copies, so
    // the result stays right even when dst is also an operand.
    switch (rule.form) {
      case tangent::Form::kSum:
        for (int k = 0; k < m; ++k) td[k] = ta[k] + tb[k];
        break;
      case tangent::Form::kDifference:
        for (int k = 0; k < m; ++k) td[k] = ta[k] - tb[k];
        break;
      case tangent::Form::kNegation:
        for (int k = 0; k < m; ++k) td[k] = -ta[k];
        break;
      case tangent::Form::kProduct:
        for (int k = 0; k < m; ++k) td[k] = Scale(a, tb[k]) + Scale(b, ta[k]);
        break;
      case tangent::Form::kQuotient:
        // Reuses the quotient r: for a = 6, b = 2 and both tangents 1, r = 3 and the result is (1
        // - 3) / 2 = -1.
        for (int k = 0; k < m; ++k) td[k] = (ta[k] - Scale(r, tb[k])) / b;
        break;
      case tangent::Form::kChain: {
        // A partial is needed only along directions its operand moves in.
        const double da = Moves(ta, m) ? PartialValue(rule.pa, rule.slotA, rule, in, a, b) : 0.0;
        if (!rule.two) {
          for (int k = 0; k < m; ++k) td[k] = Scale(da, ta[k]);
          break;
        }
        const double db = Moves(tb, m) ? PartialValue(rule.pb, rule.slotB, rule, in, a, b) : 0.0;
        for (int k = 0; k < m; ++k) td[k] = Scale(da, ta[k]) + Scale(db, tb[k]);
        break;
      }
    }
    v[in.dst] = r;
  }
  for (int i = 0; i < n; ++i) {
    const uint16_t res = program_.Result(i);
    f[i] = v[res];
    for (int k = 0; k < m; ++k) df[k * n + i] = T[size_t(res) * D + k];
  }
  // Cells no formula binds are expected to have zero tangents. Left in place, the seed would leak
  // into the next call, for example adding a constant's derivative to every column of a Jacobian.
  if (seedCell >= 0)
    for (int k = 0; k < m; ++k) T[size_t(seedCell) * D + k] = 0.0;
}

// Seeds direction k with unit vector k, so one Evaluate yields all columns. The result is stored
// by direction and gets transposed: with n = 2, d f_0 / d x_1 is df[2] and goes to jac[1].
void TangentProgram::Jacobian(const double* x, double* f, double* jac) {
  const int n = n_;
  double dx[compiled::kMaxFormulas * compiled::kMaxFormulas] = {};
  double df[compiled::kMaxFormulas * compiled::kMaxFormulas];
  for (int k = 0; k < n; ++k) dx[k * n + k] = 1.0;
  Evaluate(x, dx, n, f, df);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) jac[i * n + j] = df[j * n + i];
}

bool StepJacobian(TangentProgram& p, Integrator method, double dt, double tolerance,
                  const double* x, double* next, double* jac, int constCell, double* dconst) {
  if (!p.Loaded()) return false;
  if (constCell < 0) constCell = -1;
  const int n = p.Count();
  const int m = n + (constCell >= 0 ? 1 : 0);
  // The point, then its tangents: direction k (coordinate k, or the constant).
  constexpr int kSystem = compiled::kMaxFormulas * (kMaxDirections + 1);
  double z[kSystem] = {};
  std::memcpy(z, x, sizeof(double) * size_t(n));
  // Identity tangents: with n = 2 the ones land at z[2] and z[5]. A constant's direction, z[6] and
  // z[7], starts at 0 because the start point does not depend on it; the seed alone makes it grow.
  for (int k = 0; k < n; ++k) z[n + k * n + k] = 1.0;
  double seed[kMaxDirections] = {};
  if (constCell >= 0) seed[n] = 1.0;
  const int total = n + m * n;
  double out[kSystem];
  if (!p.Flow() || method != Integrator::kDopri5) {
    const jit::Scheme scheme = !p.Flow()                      ? jit::Scheme::kMap
                               : method == Integrator::kEuler ? jit::Scheme::kEuler
                                                              : jit::Scheme::kRk4;
    // Repeated calls with the same scheme, m and cell reuse the preparation, so a search taking
    // many steps generates the code once.
    if (!p.PreparedFor(scheme, m, constCell) &&
        !p.PrepareSteps(scheme, m, StepPath::kJit, constCell))
      return false;
    std::memcpy(out, z, sizeof(double) * size_t(total));
    p.StepTangents(out, out + n, dt);
  } else {
    const int cell = constCell;
    auto field = [&](const double* at, double* o) {
      p.Evaluate(at, at + n, m, o, o + n, cell, seed);
    };
    integrate::Dopri5<kSystem> d;
    // The system has total components, but n is passed as well so that only the point's error sets
    // the step size; the tangents ride along.
    d.Start(z, total, n);
    d.Output(field, dt, tolerance, out);
  }
  // x was copied into z at the start and is not read again, so next may be the same array as x.
  std::memcpy(next, out, sizeof(double) * size_t(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) jac[i * n + j] = out[n + j * n + i];
  if (constCell >= 0 && dconst)
    for (int i = 0; i < n; ++i) dconst[i] = out[n + n * n + i];
  return true;
}
