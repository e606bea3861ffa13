// The tangent step in machine code: one whole step of a point and its tangent
// vectors in one function, each instruction's value as the step emitter makes it
// and its tangents by the rules of formula/tangentrules.h.
#include "formula/jitemit.h"

#if defined(TARVOL_JIT) && defined(__x86_64__)

#include <utility>
#include <vector>

#include "formula/jitvalue.h"
#include "formula/tangentrules.h"

namespace jit {
namespace {

using namespace asmjit;
using tangent::Form;
using tangent::Partial;

constexpr uint64_t kSignBit = 0x8000000000000000ull;

// A tangent: exactly +0, known when the code is made (a cell's or a folded value's,
// or a partial times such a one), or a register.
struct Tan {
  bool zero = true;
  x86::Xmm x;
};

class TangentEmitter : ValueEmitter {
 public:
  TangentEmitter(x86::Compiler& cc, const compiled::Program& p, const int* bind, Scheme scheme,
                 int directions, int seedCell, bool fma)
      : ValueEmitter(cc, p, bind, fma), scheme_(scheme), m_(directions), seed_(seedCell) {}

  Label Emit() {
    FuncNode* f = cc_.addFunc(Signature<uint64_t, double*, double*, const double*, double>());
    x86::Gp point = cc_.newIntPtr("point"), tangents = cc_.newIntPtr("tangents");
    x86::Gp regs = cc_.newIntPtr("regs");
    x86::Xmm dt = cc_.newXmmSd("dt");
    f->setArg(0, point);
    f->setArg(1, tangents);
    f->setArg(2, regs);
    f->setArg(3, dt);
    regs_ = regs;
    // Without math calls, a square that needs Pow leaves the step to the caller.
    leave_ = Arithmetic();
    leaveLabel_ = cc_.newLabel();
    if (seed_ >= 0) {
      one_ = cc_.newXmmSd();
      cc_.movsd(one_, Const(0x3FF0000000000000ull));
    }
    const int n = n_, total = n_ * (1 + m_);
    // The system: the point, then vector k at n + k n.
    const size_t count = size_t(total);
    std::vector<x86::Xmm> y(count), next(count);
    for (int j = 0; j < total; ++j) {
      y[size_t(j)] = cc_.newXmmSd();
      cc_.movsd(y[size_t(j)], j < n ? x86::ptr(point, j * 8) : x86::ptr(tangents, (j - n) * 8));
    }
    if (scheme_ == Scheme::kRk4) {
      // The whole system, the point and its vectors, as one.
      x86::Xmm half, sixth;
      Rk4Factors(dt, half, sixth);
      Rk4(dt, half, sixth, y.data(), count,
          [&](const x86::Xmm* in, x86::Xmm* out) { Field(in, out); }, next.data());
    } else {
      Field(y.data(), next.data());
      if (scheme_ == Scheme::kEuler)
        for (size_t j = 0; j < count; ++j) {
          cc_.mulsd(next[j], dt);  // dt * value: the same product
          cc_.addsd(next[j], y[j]);
        }
    }
    for (int j = 0; j < total; ++j)
      cc_.movsd(j < n ? x86::ptr(point, j * 8) : x86::ptr(tangents, (j - n) * 8),
                next[size_t(j)]);
    x86::Gp result = cc_.newUInt64();
    cc_.xor_(result, result);
    cc_.ret(result);
    if (leave_) {
      cc_.bind(leaveLabel_);
      x86::Gp one = cc_.newUInt64();
      cc_.mov(one, 1);
      cc_.ret(one);
    }
    cc_.endFunc();
    return f->label();
  }

 private:
  // out := the formulas' values at in's point, then their tangents along in's
  // vectors (the system's layout), each in a register of its own.
  void Field(const x86::Xmm* in, x86::Xmm* out) {
    Begin(in);
    in_ = in;
    masks_.clear();
    tangents_.assign(size_t(p_.Registers()) * size_t(m_), Tan{});
    for (const Instr& instr : p_.Code()) {
      EmitInstr(instr);
      EmitTangents(instr);
    }
    const int n = n_;
    for (int i = 0; i < n; ++i) {
      out[i] = cc_.newXmmSd();
      Load(out[i], p_.Result(i));
      for (int k = 0; k < m_; ++k) out[n + k * n + i] = Fresh(TangentOf(p_.Result(i), k));
    }
  }

  Tan TangentOf(uint16_t r, int k) const {
    if (IsTemp(r)) return tangents_[size_t(r) * size_t(m_) + size_t(k)];
    if (r == seed_) return k == m_ - 1 ? Tan{false, one_} : Tan{};  // as the seed overrides
    const int i = Binder(r);
    if (i >= 0) return Tan{false, in_[n_ + k * n_ + i]};
    return Tan{};
  }
  bool Moves(uint16_t r) const {
    for (int k = 0; k < m_; ++k)
      if (!TangentOf(r, k).zero) return true;
    return false;
  }

  x86::Mem Zero() { return Const(0); }
  // All ones where t is 0 (either sign), made once per tangent and evaluation.
  x86::Xmm ZeroMask(const x86::Xmm& t) {
    for (const auto& [id, mask] : masks_)
      if (id == t.id()) return mask;
    x86::Xmm mask = cc_.newXmmSd();
    Copy(mask, t);
    cc_.cmpsd(mask, Zero(), imm(0));
    masks_.emplace_back(t.id(), mask);
    return mask;
  }
  // t in a register of its own (+0 made there).
  x86::Xmm Fresh(const Tan& t) {
    x86::Xmm d = cc_.newXmmSd();
    if (t.zero)
      cc_.xorpd(d, d);
    else
      Copy(d, t.x);
    return d;
  }

  Tan Scale(const Operand& partial, const Tan& t) {
    if (t.zero) return Tan{};
    x86::Xmm product = cc_.newXmmSd(), mask = cc_.newXmmSd();
    Copy(product, t.x);
    cc_.emit(x86::Inst::kIdMulsd, product, partial);
    Copy(mask, t.x);
    cc_.cmpsd(mask, Zero(), imm(0));  // t == 0
    cc_.andnpd(mask, product);
    return Tan{false, mask};
  }
  Tan Sum(const Tan& a, const Tan& b) {
    if (a.zero && b.zero) return Tan{};
    x86::Xmm d = cc_.newXmmSd();
    if (a.zero || b.zero) {
      Copy(d, a.zero ? b.x : a.x);
      cc_.addsd(d, Zero());  // -0 + 0 is +0
    } else {
      Copy(d, a.x);
      cc_.addsd(d, b.x);
    }
    return Tan{false, d};
  }
  Tan Difference(const Tan& a, const Tan& b) {
    if (b.zero) return a;  // t - 0 is t, -0 included
    x86::Xmm d = Fresh(a);
    cc_.subsd(d, b.x);
    return Tan{false, d};
  }
  Tan Negation(const Tan& a) {
    x86::Xmm d = cc_.newXmmSd();
    if (a.zero) {
      cc_.movsd(d, Const(kSignBit));
    } else {
      Copy(d, a.x);
      cc_.xorpd(d, Const2(kSignBit));
    }
    return Tan{false, d};
  }

  x86::Xmm EmitPartial(Partial kind, fn::Partial slot, bool two, const Instr& in) {
    x86::Xmm d = cc_.newXmmSd();
    switch (kind) {
      case Partial::kTwice:
        Copy(d, Src(in.a));
        cc_.mulsd(d, Const(0x4000000000000000ull));  // 2.0 * a
        break;
      case Partial::kPowIntegral: {
        const x86::Xmm a = InXmm(in.a);
        x86::Gp e = cc_.newInt64();
        cc_.mov(e, int64_t(in.n));
        InvokeNode* call;
        cc_.invoke(&call, imm((void*)&tangent::PowIntegralPartial),
                   Signature<double, double, int64_t>());
        call->setArg(0, a);
        call->setArg(1, e);
        call->setRet(0, d);
        break;
      }
      case Partial::kSlot: {
        if (two) return Call2(slot, in.a, in.b);
        const x86::Xmm a = InXmm(in.a);
        x86::Xmm zero = cc_.newXmmSd();
        cc_.xorpd(zero, zero);
        InvokeNode* call;
        cc_.invoke(&call, imm((void*)slot), Signature<double, double, double>());
        call->setArg(0, a);
        call->setArg(1, zero);
        call->setRet(0, d);
        break;
      }
      case Partial::kNone: cc_.xorpd(d, d); break;
    }
    return d;
  }

  void EmitTangents(const Instr& in) {
    const tangent::Rule rule = tangent::RuleOf(in);
    Tan* out = &tangents_[size_t(in.dst) * size_t(m_)];
    const bool two = compiled::TwoOperands(in.op);
    auto ta = [&](int k) { return TangentOf(in.a, k); };
    auto tb = [&](int k) { return two ? TangentOf(in.b, k) : Tan{}; };
    switch (rule.form) {
      case Form::kSum:
        for (int k = 0; k < m_; ++k) out[k] = Sum(ta(k), tb(k));
        break;
      case Form::kDifference:
        for (int k = 0; k < m_; ++k) out[k] = Difference(ta(k), tb(k));
        break;
      case Form::kNegation:
        for (int k = 0; k < m_; ++k) out[k] = Negation(ta(k));
        break;
      case Form::kProduct: {
        const Operand a = Src(in.a), b = Src(in.b);
        for (int k = 0; k < m_; ++k) out[k] = Sum(Scale(a, tb(k)), Scale(b, ta(k)));
        break;
      }
      case Form::kQuotient: {
        const Operand r = values_[in.dst], b = Src(in.b);
        for (int k = 0; k < m_; ++k) {
          x86::Xmm d = Fresh(Difference(ta(k), Scale(r, tb(k))));
          cc_.emit(x86::Inst::kIdDivsd, d, b);
          out[k] = Tan{false, d};
        }
        break;
      }
      case Form::kChain: {
        // A partial is needed only along directions its operand moves in.
        x86::Xmm pa, pb;
        const bool movesA = Moves(in.a), movesB = rule.two && Moves(in.b);
        if (movesA) pa = EmitPartial(rule.pa, rule.slotA, rule.two, in);
        if (movesB) pb = EmitPartial(rule.pb, rule.slotB, rule.two, in);
        for (int k = 0; k < m_; ++k) {
          const Tan first = movesA ? Scale(pa, ta(k)) : Tan{};
          out[k] = rule.two ? Sum(first, movesB ? Scale(pb, tb(k)) : Tan{}) : first;
        }
        break;
      }
    }
  }

  Scheme scheme_;
  int m_;
  int seed_;           // the cell moving along the last vector, or -1
  x86::Xmm one_;       // its tangent there
  const x86::Xmm* in_ = nullptr;
  std::vector<Tan> tangents_;  // register r's along vector k at r * m + k
  std::vector<std::pair<uint32_t, x86::Xmm>> masks_;  // ZeroMask's, by tangent
};

}  // namespace

Label EmitTangentStep(x86::Compiler& cc, const compiled::Program& program, const int* bind,
                      Scheme scheme, int directions, int seedCell, bool fma) {
  return TangentEmitter(cc, program, bind, scheme, directions, seedCell, fma).Emit();
}

}  // namespace jit

#endif
