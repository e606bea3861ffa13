// The scalar step in machine code: one function for all formulas of a step.
#include "formula/jitemit.h"

#if defined(TARVOL_JIT) && defined(__x86_64__)

#include <vector>

#include "formula/mathfn.h"

namespace jit {
namespace {

using namespace asmjit;
using compiled::Instr;
using compiled::Op;

double PowIntFn(double a, int64_t n) { return compiled::Apply(Op::kPowInt, a, 0, int32_t(n)); }

// Emits one step function over the program. The values of the registers of the
// program live in virtual registers (the compiler allocates them); cells that a
// formula binds are read from the point's registers, other cells and folded
// values from the register file in memory.
class StepEmitter {
 public:
  StepEmitter(x86::Compiler& cc, const compiled::Program& p, const int* bind, Scheme scheme,
              bool fma)
      : cc_(cc), p_(p), flow_(scheme == Scheme::kEuler), rk4_(scheme == Scheme::kRk4), fma_(fma),
        n_(p.Count()) {
    for (int i = 0; i < n_; ++i) bind_[i] = bind[i];
  }

  // The function's entry.
  Label Emit() {
    FuncNode* f = cc_.addFunc(
        FuncSignatureT<uint64_t, double*, double*, double, uint64_t, double*, uint64_t>());
    x86::Gp point = cc_.newIntPtr("point"), regs = cc_.newIntPtr("regs");
    x86::Gp steps = cc_.newUInt64("steps"), record = cc_.newIntPtr("record");
    x86::Gp coord = cc_.newUInt64("coord");
    x86::Xmm dt = cc_.newXmmSd("dt");
    f->setArg(0, point);
    f->setArg(1, regs);
    f->setArg(2, dt);
    f->setArg(3, steps);
    f->setArg(4, record);
    f->setArg(5, coord);
    regs_ = regs;

    // The last formula binding each cell gives the value its reads see.
    for (int c = 0; c < kListCells; ++c) binder_[c] = -1;
    for (int i = 0; i < n_; ++i)
      if (bind_[i] >= 0) binder_[bind_[i]] = i;

    x86::Xmm pt[compiled::kMaxFormulas], bound[compiled::kMaxFormulas];
    for (int i = 0; i < n_; ++i) {
      pt[i] = cc_.newXmmSd();
      bound[i] = cc_.newXmmSd();
      cc_.movsd(pt[i], x86::ptr(point, i * 8));
    }
    Label loop = cc_.newLabel(), done = cc_.newLabel(), noRecord = cc_.newLabel();
    // Without math calls, a square that needs Pow leaves the code instead of
    // calling it, so that no call keeps the point out of registers.
    leave_ = true;
    for (const Instr& in : p_.Code()) leave_ = leave_ && compiled::Arithmetic(in.op);
    leaveLabel_ = cc_.newLabel();
    x86::Xmm half, sixth;
    if (rk4_) {
      half = cc_.newXmmSd();
      sixth = cc_.newXmmSd();
      Copy(half, dt);
      cc_.mulsd(half, Const(0x3FE0000000000000ull));  // dt * 0.5
      Copy(sixth, dt);
      cc_.divsd(sixth, Const(0x4018000000000000ull));  // dt / 6
    }
    cc_.test(steps, steps);
    cc_.jz(done);
    cc_.bind(loop);
    // All new coordinates first: a result may be another coordinate's old value.
    x86::Xmm next[compiled::kMaxFormulas];
    if (rk4_) {
      // integrate::Rk4Step, operation by operation (products and sums commute exactly).
      x86::Xmm k1[compiled::kMaxFormulas], k2[compiled::kMaxFormulas],
          k3[compiled::kMaxFormulas], k4[compiled::kMaxFormulas], t[compiled::kMaxFormulas];
      auto stage = [&](const x86::Xmm& factor, const x86::Xmm* k) {
        for (int i = 0; i < n_; ++i) {
          t[i] = cc_.newXmmSd();
          Copy(t[i], k[i]);
          cc_.mulsd(t[i], factor);
          cc_.addsd(t[i], pt[i]);
        }
      };
      Evaluate(pt, k1);
      stage(half, k1);
      Evaluate(t, k2);
      stage(half, k2);
      Evaluate(t, k3);
      stage(dt, k3);
      Evaluate(t, k4);
      for (int i = 0; i < n_; ++i) {
        x86::Xmm s = cc_.newXmmSd();
        Copy(s, k2[i]);
        cc_.addsd(s, k3[i]);
        cc_.addsd(s, s);
        cc_.addsd(s, k1[i]);
        cc_.addsd(s, k4[i]);
        cc_.mulsd(s, sixth);
        cc_.addsd(s, pt[i]);
        next[i] = s;
      }
    } else {
      Evaluate(pt, next);
      if (flow_)
        for (int i = 0; i < n_; ++i) {
          cc_.mulsd(next[i], dt);  // dt * value: the same product, operands commute exactly
          cc_.addsd(next[i], pt[i]);
        }
    }
    for (int i = 0; i < n_; ++i) {
      if (bind_[i] >= 0 && binder_[bind_[i]] == i) Copy(bound[i], pt[i]);
      Copy(pt[i], next[i]);
    }
    cc_.test(record, record);
    cc_.jz(noRecord);
    {
      Label whole = cc_.newLabel();
      cc_.cmp(coord, imm(-1));  // kRecordPoint
      cc_.je(whole);
      for (int i = 0; i < n_; ++i) cc_.movsd(x86::ptr(point, i * 8), pt[i]);
      x86::Xmm t = cc_.newXmmSd();
      cc_.movsd(t, x86::ptr(point, coord, 3));
      cc_.movsd(x86::ptr(record), t);
      cc_.add(record, 8);
      cc_.jmp(noRecord);
      cc_.bind(whole);
      for (int i = 0; i < n_; ++i) cc_.movsd(x86::ptr(record, i * 8), pt[i]);
      cc_.add(record, n_ * 8);
    }
    cc_.bind(noRecord);
    cc_.dec(steps);
    cc_.jnz(loop);
    // The bound cells as the last step left them.
    for (int i = 0; i < n_; ++i)
      if (bind_[i] >= 0 && binder_[bind_[i]] == i)
        cc_.movsd(x86::ptr(regs, bind_[i] * 8), bound[i]);
    cc_.bind(done);
    for (int i = 0; i < n_; ++i) cc_.movsd(x86::ptr(point, i * 8), pt[i]);
    {
      x86::Gp none = cc_.newUInt64();
      cc_.xor_(none, none);
      cc_.ret(none);
    }
    if (leave_) {
      // The step in hand is not done: the point as it began, the steps left.
      cc_.bind(leaveLabel_);
      for (int i = 0; i < n_; ++i) cc_.movsd(x86::ptr(point, i * 8), pt[i]);
      cc_.ret(steps);
    }
    cc_.endFunc();
    return f->label();
  }

 private:
  bool IsTemp(uint16_t r) const { return have_[r] != 0; }

  // out[i] := the value of formula i with the bound cells reading in[].
  void Evaluate(const x86::Xmm* in, x86::Xmm* out) {
    point_ = in;
    values_.assign(size_t(p_.Registers()), x86::Xmm());
    have_.assign(size_t(p_.Registers()), 0);
    for (const Instr& instr : p_.Code()) EmitInstr(instr);
    for (int i = 0; i < n_; ++i) {
      out[i] = cc_.newXmmSd();
      Load(out[i], p_.Result(i));
    }
  }

  // dst := register r of the program.
  void Load(const x86::Xmm& dst, uint16_t r) { Copy(dst, Src(r)); }
  // dst := src: a whole-register copy (movsd between registers would keep dst's
  // upper half and so wait for its last writer), or a load.
  void Copy(const x86::Xmm& dst, const Operand& src) {
    cc_.emit(src.isReg() ? x86::Inst::kIdMovapd : x86::Inst::kIdMovsd, dst, src);
  }

  x86::Mem Const(uint64_t bits) { return cc_.newQWordConst(ConstPoolScope::kLocal, bits); }
  x86::Mem Const2(uint64_t bits) {
    const uint64_t pair[2] = {bits, bits};
    return cc_.newConst(ConstPoolScope::kLocal, pair, 16);
  }

  template <class F>
  x86::Xmm Call1(F* fn, uint16_t reg) {
    const x86::Xmm a = InXmm(reg);  // loaded before the call node
    x86::Xmm r = cc_.newXmmSd();
    InvokeNode* call;
    cc_.invoke(&call, imm((void*)fn), FuncSignatureT<double, double>());
    call->setArg(0, a);
    call->setRet(0, r);
    return r;
  }

  x86::Xmm Call2(double (*fn)(double, double), uint16_t ra, uint16_t rb) {
    // Operands are loaded before the call node.
    const x86::Xmm a = InXmm(ra), b = InXmm(rb);
    x86::Xmm r = cc_.newXmmSd();
    InvokeNode* call;
    cc_.invoke(&call, imm((void*)fn), FuncSignatureT<double, double, double>());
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
        cc_.invoke(&call, imm((void*)&PowIntFn), FuncSignatureT<double, double, int64_t>());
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

  void EmitSlowSquare(const Label& slow, const Label& ok, const x86::Xmm& d, const x86::Xmm& a) {
    cc_.bind(slow);
    if (leave_) {
      cc_.jmp(leaveLabel_);
      cc_.bind(ok);
      return;
    }
    InvokeNode* call;
    cc_.invoke(&call, imm((void*)&compiled::detail::SquareSlow), FuncSignatureT<double, double>());
    call->setArg(0, a);
    call->setRet(0, d);
    cc_.bind(ok);
  }

  x86::Compiler& cc_;
  const compiled::Program& p_;
  bool flow_;  // Euler
  bool rk4_;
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

}  // namespace

Label EmitScalarStep(x86::Compiler& cc, const compiled::Program& program, const int* bind,
                     Scheme scheme, bool fma) {
  return StepEmitter(cc, program, bind, scheme, fma).Emit();
}

}  // namespace jit

#endif
