// The values of a compiled program in scalar machine code: what the step emitter
// (jitscalar.cpp) and the tangent emitter (jittangent.cpp) share. Internal to
// formula/.
#pragma once

#if defined(TARVOL_JIT) && defined(__x86_64__)

#include <asmjit/x86.h>

#include <vector>

#include "formula/compiled.h"
#include "formula/mathfn.h"

namespace jit {

namespace x86 = asmjit::x86;

inline double PowIntFn(double a, int64_t n) {
  return compiled::Apply(compiled::Op::kPowInt, a, 0, int32_t(n));
}

// Emits the program's instructions one by one into virtual registers (the
// compiler allocates them): cells that a formula binds are read from the point's
// registers, other cells and folded values from the register file in memory.
class ValueEmitter {
 public:
  ValueEmitter(x86::Compiler& cc, const compiled::Program& p, const int* bind, bool fma)
      : cc_(cc), p_(p), fma_(fma), n_(p.Count()) {
    for (int i = 0; i < n_; ++i) bind_[i] = bind[i];
    // The last formula binding each cell gives the value its reads see.
    for (int c = 0; c < kListCells; ++c) binder_[c] = -1;
    for (int i = 0; i < n_; ++i)
      if (bind_[i] >= 0) binder_[bind_[i]] = i;
  }

 protected:
  using Instr = compiled::Instr;
  using Op = compiled::Op;
  using Operand = asmjit::Operand;
  using Label = asmjit::Label;
  using InstId = asmjit::InstId;
  using InvokeNode = asmjit::InvokeNode;
  template <class... T>
  using Signature = asmjit::FuncSignatureT<T...>;

  bool IsTemp(uint16_t r) const { return have_[r] != 0; }
  // A new evaluation of the program, its bound cells reading in[].
  void Begin(const x86::Xmm* in) {
    point_ = in;
    values_.assign(size_t(p_.Registers()), x86::Xmm());
    have_.assign(size_t(p_.Registers()), 0);
  }
  // Whether the program calls no math function (a slow square may then leave).
  bool Arithmetic() const {
    for (const Instr& in : p_.Code())
      if (!compiled::Arithmetic(in.op)) return false;
    return true;
  }
  // Bound cell c's formula, or -1.
  int Binder(uint16_t r) const { return r < kListCells ? binder_[r] : -1; }

  // dst := register r of the program.
  void Load(const x86::Xmm& dst, uint16_t r) { Copy(dst, Src(r)); }
  // dst := src: a whole-register copy (movsd between registers would keep dst's
  // upper half and so wait for its last writer), or a load.
  void Copy(const x86::Xmm& dst, const Operand& src) {
    cc_.emit(src.isReg() ? x86::Inst::kIdMovapd : x86::Inst::kIdMovsd, dst, src);
  }

  x86::Mem Const(uint64_t bits) { return cc_.newQWordConst(asmjit::ConstPoolScope::kLocal, bits); }
  x86::Mem Const2(uint64_t bits) {
    const uint64_t pair[2] = {bits, bits};
    return cc_.newConst(asmjit::ConstPoolScope::kLocal, pair, 16);
  }

  // RK4's stage factors: half := dt * 0.5, sixth := dt / 6.
  void Rk4Factors(const x86::Xmm& dt, x86::Xmm& half, x86::Xmm& sixth) {
    half = cc_.newXmmSd();
    sixth = cc_.newXmmSd();
    Copy(half, dt);
    cc_.mulsd(half, Const(0x3FE0000000000000ull));
    Copy(sixth, dt);
    cc_.divsd(sixth, Const(0x4018000000000000ull));
  }
  // next[0..n) := one integrate::Rk4Step of y[0..n), operation by operation
  // (products and sums commute exactly); field(in, out) emits the system.
  template <class Field>
  void Rk4(const x86::Xmm& dt, const x86::Xmm& half, const x86::Xmm& sixth, const x86::Xmm* y,
           size_t n, Field field, x86::Xmm* next) {
    std::vector<x86::Xmm> k1(n), k2(n), k3(n), k4(n), t(n);
    auto stage = [&](const x86::Xmm& factor, const std::vector<x86::Xmm>& k) {
      for (size_t j = 0; j < n; ++j) {
        t[j] = cc_.newXmmSd();
        Copy(t[j], k[j]);
        cc_.mulsd(t[j], factor);
        cc_.addsd(t[j], y[j]);
      }
    };
    field(y, k1.data());
    stage(half, k1);
    field(t.data(), k2.data());
    stage(half, k2);
    field(t.data(), k3.data());
    stage(dt, k3);
    field(t.data(), k4.data());
    for (size_t j = 0; j < n; ++j) {
      x86::Xmm s = cc_.newXmmSd();
      Copy(s, k2[j]);
      cc_.addsd(s, k3[j]);
      cc_.addsd(s, s);
      cc_.addsd(s, k1[j]);
      cc_.addsd(s, k4[j]);
      cc_.mulsd(s, sixth);
      cc_.addsd(s, y[j]);
      next[j] = s;
    }
  }

  template <class F>
  x86::Xmm Call1(F* fn, uint16_t reg) {
    const x86::Xmm a = InXmm(reg);  // loaded before the call node
    x86::Xmm r = cc_.newXmmSd();
    InvokeNode* call;
    cc_.invoke(&call, asmjit::imm((void*)fn), Signature<double, double>());
    call->setArg(0, a);
    call->setRet(0, r);
    return r;
  }

  x86::Xmm Call2(double (*fn)(double, double), uint16_t ra, uint16_t rb) {
    // Operands are loaded before the call node.
    const x86::Xmm a = InXmm(ra), b = InXmm(rb);
    x86::Xmm r = cc_.newXmmSd();
    InvokeNode* call;
    cc_.invoke(&call, asmjit::imm((void*)fn), Signature<double, double, double>());
    call->setArg(0, a);
    call->setArg(1, b);
    call->setRet(0, r);
    return r;
  }

  // Register r of the program as an operand: a temporary, a coordinate, or memory.
  Operand Src(uint16_t r) {
    if (IsTemp(r)) return values_[r];
    if (r < kListCells && binder_[r] >= 0) return point_[binder_[r]];
    return x86::ptr(regs_, r * 8);
  }
  x86::Xmm InXmm(uint16_t r) {
    if (IsTemp(r)) return values_[r];
    if (r < kListCells && binder_[r] >= 0) return point_[binder_[r]];
    x86::Xmm x = cc_.newXmmSd();
    cc_.movsd(x, x86::ptr(regs_, r * 8));
    return x;
  }

  void EmitInstr(const Instr& in) {
    x86::Xmm d = cc_.newXmmSd();
    auto binary = [&](InstId id) {
      Copy(d, Src(in.a));
      cc_.emit(id, d, Src(in.b));
    };
    switch (in.op) {
      case Op::kAdd: binary(x86::Inst::kIdAddsd); break;
      case Op::kSub: binary(x86::Inst::kIdSubsd); break;
      case Op::kMul: binary(x86::Inst::kIdMulsd); break;
      case Op::kDiv: binary(x86::Inst::kIdDivsd); break;
      case Op::kNeg:
        Copy(d, Src(in.a));
        cc_.xorpd(d, Const2(0x8000000000000000ull));
        break;
      case Op::kSquare: EmitSquare(d, InXmm(in.a)); break;
      case Op::kCall1: d = Call1(in.f->unary, in.a); break;
      case Op::kCall2: d = Call2(in.f->binary, in.a, in.b); break;
      case Op::kPow: d = Call2(&mathfn::Pow, in.a, in.b); break;
      case Op::kPowInt: {
        const x86::Xmm a = InXmm(in.a);
        x86::Gp n = cc_.newInt64();
        cc_.mov(n, int64_t(in.n));
        InvokeNode* call;
        cc_.invoke(&call, asmjit::imm((void*)&PowIntFn), Signature<double, double, int64_t>());
        call->setArg(0, a);
        call->setArg(1, n);
        call->setRet(0, d);
        break;
      }
    }
    values_[in.dst] = d;
    have_[in.dst] = 1;
  }

  // d := a * a where compiled::detail::SquareIsSafe holds, else SquareSlow(a).
  void EmitSquare(const x86::Xmm& d, const x86::Xmm& a) {
    Label slow = cc_.newLabel(), ok = cc_.newLabel();
    Copy(d, a);
    cc_.mulsd(d, a);
    x86::Gp bits = cc_.newUInt64(), e = cc_.newUInt64(), t = cc_.newUInt64();
    cc_.movq(bits, d);
    cc_.mov(e, 0x7FF0000000000000ull);
    cc_.and_(e, bits);
    cc_.mov(t, uint64_t(1023 - 900) << 52);
    cc_.cmp(e, t);
    cc_.jb(slow);
    cc_.mov(t, uint64_t(1023 + 1000) << 52);
    cc_.cmp(e, t);
    cc_.jae(slow);
    cc_.mov(t, 0x000FFFFFFFFFFFFFull);
    cc_.test(bits, t);
    cc_.jz(slow);
    if (fma_) {
      // One FMA gives lo = a*a - d exactly (no underflow in the range above),
      // the value of Dekker's product below.
      x86::Xmm lo = cc_.newXmmSd(), limit = cc_.newXmmSd();
      cc_.vmovapd(lo, d);
      cc_.vfmsub231sd(lo, a, a);
      cc_.vandpd(lo, lo, Const2(0x7FFFFFFFFFFFFFFFull));
      cc_.vmovq(limit, e);
      cc_.vmulsd(limit, limit, Const(0x3C9FF00000000000ull));  // 0x1.ff8p-54
      cc_.vucomisd(limit, lo);
      cc_.ja(ok);
      EmitSlowSquare(slow, ok, d, a);
      return;
    }
    // Dekker's product: lo = a*a - d exactly.
    x86::Xmm c = cc_.newXmmSd(), xh = cc_.newXmmSd(), xl = cc_.newXmmSd(), u = cc_.newXmmSd();
    cc_.movsd(c, Const(0x41A0000002000000ull));  // 2^27 + 1
    cc_.mulsd(c, a);
    Copy(u, c);
    cc_.subsd(u, a);    // c - x
    Copy(xh, c);
    cc_.subsd(xh, u);   // c - (c - x)
    Copy(xl, a);
    cc_.subsd(xl, xh);  // x - xh
    x86::Xmm lo = cc_.newXmmSd(), w = cc_.newXmmSd();
    Copy(lo, d);
    Copy(w, xh);
    cc_.mulsd(w, xh);
    cc_.subsd(lo, w);   // hi - xh*xh
    Copy(w, xl);
    cc_.mulsd(w, xh);
    cc_.subsd(lo, w);   // - xl*xh
    cc_.subsd(lo, w);   // - xh*xl (the same product)
    Copy(w, xl);
    cc_.mulsd(w, xl);
    cc_.subsd(w, lo);   // xl*xl - (...)
    cc_.andpd(w, Const2(0x7FFFFFFFFFFFFFFFull));
    x86::Xmm limit = cc_.newXmmSd();
    cc_.movq(limit, e);
    cc_.mulsd(limit, Const(0x3C9FF00000000000ull));  // 0x1.ff8p-54
    cc_.ucomisd(limit, w);
    cc_.ja(ok);
    EmitSlowSquare(slow, ok, d, a);
  }

  void EmitSlowSquare(const Label& slow, const Label& ok, const x86::Xmm& d,
                      const x86::Xmm& a) {
    cc_.bind(slow);
    if (leave_) {
      cc_.jmp(leaveLabel_);
      cc_.bind(ok);
      return;
    }
    InvokeNode* call;
    cc_.invoke(&call, asmjit::imm((void*)&compiled::detail::SquareSlow),
               Signature<double, double>());
    call->setArg(0, a);
    call->setRet(0, d);
    cc_.bind(ok);
  }

  x86::Compiler& cc_;
  const compiled::Program& p_;
  bool fma_;  // x^2's exactness test by one FMA
  int n_;
  bool leave_ = false;  // a slow square leaves the code (no call in it)
  Label leaveLabel_;
  int bind_[compiled::kMaxFormulas] = {};
  int binder_[kListCells] = {};
  x86::Gp regs_;
  const x86::Xmm* point_ = nullptr;
  std::vector<x86::Xmm> values_;
  std::vector<char> have_;
};

}  // namespace jit

#endif
