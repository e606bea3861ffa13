#include "formula/jit.h"

#include <cmath>

#if defined(TARVOL_JIT) && defined(__x86_64__)

#include <sys/mman.h>
#include <unistd.h>

#include <asmjit/x86.h>
#include <atomic>
#include <cstring>
#include <vector>

#include "formula/mathfn.h"

namespace jit {
namespace {

using namespace asmjit;
using compiled::Instr;
using compiled::Op;

double CotFn(double a) { return compiled::Apply(Op::kCot, a, 0, 0); }
double PowIntFn(double a, int64_t n) { return compiled::Apply(Op::kPowInt, a, 0, int32_t(n)); }

// Pages for generated code: written while read-write, then read-execute for good.
void* MapCode(CodeHolder& code, size_t& size) {
  if (code.flatten() || code.resolveUnresolvedLinks()) return nullptr;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  size = (code.codeSize() + page - 1) / page * page;
  void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return nullptr;
  if (code.relocateToBase(uint64_t(uintptr_t(mem))) ||
      code.copyFlattenedData(mem, size, CopySectionFlags::kPadTargetBuffer) ||
      mprotect(mem, size, PROT_READ | PROT_EXEC) != 0) {
    munmap(mem, size);
    return nullptr;
  }
  __builtin___clear_cache(static_cast<char*>(mem), static_cast<char*>(mem) + size);
  return mem;
}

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
    for (const Instr& in : p_.Code())
      leave_ = leave_ && (in.op == Op::kAdd || in.op == Op::kSub || in.op == Op::kMul ||
                          in.op == Op::kDiv || in.op == Op::kNeg || in.op == Op::kSquare);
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
      auto stage = [&](const x86::Xmm* in, const x86::Xmm& factor, const x86::Xmm* k) {
        for (int i = 0; i < n_; ++i) {
          t[i] = cc_.newXmmSd();
          Copy(t[i], k[i]);
          cc_.mulsd(t[i], factor);
          cc_.addsd(t[i], in[i]);
        }
      };
      Evaluate(pt, k1);
      stage(pt, half, k1);
      Evaluate(t, k2);
      stage(pt, half, k2);
      Evaluate(t, k3);
      stage(pt, dt, k3);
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

  // mathfn::Sin, Cos and Tan with their range test inline: NaN for |a| >= 2^53
  // (and for infinity and NaN), else the C library's function, as they call it.
  x86::Xmm Trig(double (*fn)(double), uint16_t reg) {
    const x86::Xmm a = InXmm(reg);
    x86::Xmm r = cc_.newXmmSd(), t = cc_.newXmmSd(), limit = cc_.newXmmSd();
    Label inside = cc_.newLabel(), done = cc_.newLabel();
    Copy(t, a);
    cc_.andpd(t, Const2(0x7FFFFFFFFFFFFFFFull));
    cc_.movsd(limit, Const(0x4340000000000000ull));  // 2^53
    cc_.ucomisd(limit, t);
    cc_.ja(inside);  // unordered: not above
    cc_.movsd(r, Const(0x7FF8000000000000ull));  // quiet NaN
    cc_.jmp(done);
    cc_.bind(inside);
    InvokeNode* call;
    cc_.invoke(&call, imm((void*)fn), FuncSignatureT<double, double>());
    call->setArg(0, a);
    call->setRet(0, r);
    cc_.bind(done);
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
      case Op::kSin: d = Trig(&::sin, in.a); break;
      case Op::kCos: d = Trig(&::cos, in.a); break;
      case Op::kTan: d = Trig(&::tan, in.a); break;
      case Op::kCot: d = Call1(&CotFn, in.a); break;
      case Op::kLn: d = Call1(&mathfn::Ln, in.a); break;
      case Op::kLog: d = Call1(&mathfn::Log10, in.a); break;
      case Op::kExp: d = Call1(&mathfn::Exp, in.a); break;
      case Op::kPow: {
        // Operands are loaded before the call node.
        const x86::Xmm a = InXmm(in.a), b = InXmm(in.b);
        InvokeNode* call;
        cc_.invoke(&call, imm((void*)&mathfn::Pow), FuncSignatureT<double, double, double>());
        call->setArg(0, a);
        call->setArg(1, b);
        call->setRet(0, d);
        break;
      }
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

// --- the lane form in vector registers ---------------------------------------------

// The helper the vector code calls for squares that need Pow: the 16 lanes
// through the scalar routine, lane by lane.
// The vector code leaves the upper halves of its registers in use, which makes
// the library's SSE code (sin, cos, pow) wait on them: they are cleared first
// (every vector register is the caller's to save across a call).
__attribute__((target("avx"))) void Vzeroupper() { __builtin_ia32_vzeroupper(); }
void ClearUpper(int64_t avx) {
  if (avx) Vzeroupper();
}
void SquareLanes(const double* a, double* d, int64_t avx) {
  ClearUpper(avx);
  for (int l = 0; l < 16; ++l) d[l] = compiled::CompiledSquare(a[l]);
}

// Emits the lane function: every value of the program as the vector registers of
// its 16 lanes, the points in registers across the steps, the cells and folded
// values loaded once. Each lane takes the scalar operations in their order, so
// it is the scalar code's bits.
class LaneEmitter {
 public:
  static constexpr int kLanes = 16;
  LaneEmitter(x86::Compiler& cc, const compiled::Program& p, const int* bind, bool flow,
              LaneIsa isa)
      : cc_(cc), p_(p), flow_(flow), n_(p.Count()), isa_(isa),
        width_(isa == LaneIsa::kAvx512 ? 8 : isa == LaneIsa::kAvx2 ? 4 : 2),
        vecs_(kLanes / width_), avx_(isa != LaneIsa::kSse2) {
    for (int i = 0; i < n_; ++i) bind_[i] = bind[i];
  }

  // Whether the program is made of what the lane code does in vector registers:
  // the arithmetic and x^2. Calls to the math functions, spilling every lane's
  // values around each, measured slower than the step's code lane by lane.
  static bool Vectorizes(const compiled::Program& p) {
    for (const Instr& in : p.Code())
      if (!(in.op == Op::kAdd || in.op == Op::kSub || in.op == Op::kMul || in.op == Op::kDiv ||
            in.op == Op::kNeg || in.op == Op::kSquare))
        return false;
    return true;
  }

  // The function's entry; the program Vectorizes().
  Label Emit() {
    Plan();
    FuncNode* f = cc_.addFunc(
        FuncSignatureT<void, double*, double*, double, uint64_t, double*, uint64_t>());
    if (avx_) {
      f->frame().setAvxEnabled();
      f->frame().addAttributes(FuncAttributes::kX86_AVXCleanup);  // vzeroupper on return
    }
    if (isa_ == LaneIsa::kAvx512) f->frame().setAvx512Enabled();
    x86::Gp points = cc_.newIntPtr("points"), regs = cc_.newIntPtr("regs");
    x86::Gp steps = cc_.newUInt64("steps"), record = cc_.newIntPtr("record");
    x86::Gp coord = cc_.newUInt64("coord");
    x86::Xmm dt = cc_.newXmmSd("dt");
    f->setArg(0, points);
    f->setArg(1, regs);
    f->setArg(2, dt);
    f->setArg(3, steps);
    f->setArg(4, record);
    f->setArg(5, coord);
    for (int c = 0; c < kListCells; ++c) binder_[c] = -1;
    for (int i = 0; i < n_; ++i)
      if (bind_[i] >= 0) binder_[bind_[i]] = i;
    values_.assign(size_t(p_.Registers()), Value{});
    have_.assign(size_t(p_.Registers()), 0);
    // Everything the program reads that no step changes, in registers for good.
    auto hoist = [&](uint16_t r) {
      if (have_[r] || (r < kListCells && binder_[r] >= 0)) return;
      if (IsResultOfCode(r)) return;
      Value v;
      for (int k = 0; k < vecs_; ++k) v.v[k] = Load(x86::ptr(regs, Offset(r, k)));
      values_[r] = v;
      have_[r] = 1;
    };
    for (const Instr& in : p_.Code()) {
      hoist(in.a);
      if (Binary(in.op)) hoist(in.b);
    }
    for (int i = 0; i < n_; ++i) hoist(p_.Result(i));
    Value dtv;
    if (flow_) {
      for (int k = 0; k < vecs_; ++k) {
        dtv.v[k] = NewVec();
        if (avx_) {
          cc_.vbroadcastsd(dtv.v[k], dt);
        } else {
          cc_.emit(x86::Inst::kIdMovapd, dtv.v[k], dt);
          cc_.emit(x86::Inst::kIdUnpcklpd, dtv.v[k], dtv.v[k]);
        }
      }
    }
    Value pt[compiled::kMaxFormulas];
    for (int i = 0; i < n_; ++i)
      for (int k = 0; k < vecs_; ++k) pt[i].v[k] = Load(x86::ptr(points, Offset(uint16_t(i), k)));
    point_ = pt;
    if (needStack_) {
      stackA_ = cc_.newStack(kLanes * 8, 64);
      stackD_ = cc_.newStack(kLanes * 8, 64);
    }
    Label loop = cc_.newLabel(), done = cc_.newLabel(), noRecord = cc_.newLabel();
    cc_.test(steps, steps);
    cc_.jz(done);
    cc_.bind(loop);
    for (const Instr& in : p_.Code()) EmitInstr(in);
    Value next[compiled::kMaxFormulas];
    for (int i = 0; i < n_; ++i) {
      const Value v = Src(p_.Result(i));
      for (int k = 0; k < vecs_; ++k) {
        next[i].v[k] = NewVec();
        if (flow_) {
          // point + dt * value, as the scalar step: the product first.
          const x86::Vec product = NewVec();
          Op3(x86::Inst::kIdMulpd, x86::Inst::kIdVmulpd, product, dtv.v[k], v.v[k]);
          Op3(x86::Inst::kIdAddpd, x86::Inst::kIdVaddpd, next[i].v[k], pt[i].v[k], product);
        } else {
          Move(next[i].v[k], v.v[k]);
        }
      }
    }
    for (int i = 0; i < n_; ++i)
      for (int k = 0; k < vecs_; ++k) Move(pt[i].v[k], next[i].v[k]);
    cc_.test(record, record);
    cc_.jz(noRecord);
    for (int i = 0; i < n_; ++i)
      for (int k = 0; k < vecs_; ++k) Store(x86::ptr(points, Offset(uint16_t(i), k)), pt[i].v[k]);
    {
      x86::Gp row = cc_.newIntPtr();
      cc_.mov(row, coord);
      cc_.shl(row, 7);  // 16 lanes of 8 bytes
      cc_.add(row, points);
      for (int k = 0; k < vecs_; ++k) {
        const x86::Vec t = Load(x86::ptr(row, k * width_ * 8));
        Store(x86::ptr(record, k * width_ * 8), t);
      }
      cc_.add(record, kLanes * 8);
    }
    cc_.bind(noRecord);
    cc_.dec(steps);
    cc_.jnz(loop);
    cc_.bind(done);
    for (int i = 0; i < n_; ++i)
      for (int k = 0; k < vecs_; ++k) Store(x86::ptr(points, Offset(uint16_t(i), k)), pt[i].v[k]);
    cc_.endFunc();
    return f->label();
  }

 private:
  // Whether the code needs room on the stack for squares lane by lane.
  void Plan() {
    for (const Instr& in : p_.Code())
      if (in.op == Op::kSquare) needStack_ = true;
  }

  struct Value {
    x86::Vec v[8];
  };

  static bool Binary(Op op) {
    return op == Op::kAdd || op == Op::kSub || op == Op::kMul || op == Op::kDiv || op == Op::kPow;
  }
  bool IsResultOfCode(uint16_t r) const {
    for (const Instr& in : p_.Code())
      if (in.dst == r) return true;
    return false;
  }
  int32_t Offset(uint16_t r, int k) const { return int32_t((r * kLanes + k * width_) * 8); }

  x86::Vec NewVec() {
    if (isa_ == LaneIsa::kAvx512) return cc_.newZmmPd();
    if (isa_ == LaneIsa::kAvx2) return cc_.newYmmPd();
    return cc_.newXmmPd();
  }
  x86::Mem Sized(x86::Mem m) const {
    m.setSize(uint32_t(width_ * 8));
    return m;
  }
  x86::Vec Load(const x86::Mem& m) {
    x86::Vec v = NewVec();
    if (avx_) cc_.vmovupd(v, Sized(m));
    else cc_.emit(x86::Inst::kIdMovupd, v, Sized(m));
    return v;
  }
  void Store(const x86::Mem& m, const x86::Vec& v) {
    if (avx_) cc_.vmovupd(Sized(m), v);
    else cc_.emit(x86::Inst::kIdMovupd, Sized(m), v);
  }
  void Move(const x86::Vec& d, const x86::Vec& a) {
    if (avx_) cc_.vmovapd(d, a);
    else cc_.emit(x86::Inst::kIdMovapd, d, a);
  }
  // d := a op b, with the two-operand SSE form or the three-operand VEX/EVEX one;
  // d is a fresh register, never b.
  void Op3(InstId sse, InstId vex, const x86::Vec& d, const x86::Vec& a, const Operand& b) {
    if (avx_) {
      cc_.emit(vex, d, a, b);
    } else {
      if (d.id() != a.id()) cc_.emit(x86::Inst::kIdMovapd, d, a);
      cc_.emit(sse, d, b);
    }
  }
  // A constant in every element of a vector.
  x86::Vec Splat(uint64_t bits) {
    uint64_t data[8];
    for (int i = 0; i < width_; ++i) data[i] = bits;
    return Load(cc_.newConst(ConstPoolScope::kLocal, data, size_t(width_) * 8));
  }

  Value Src(uint16_t r) {
    if (have_[r]) return values_[r];
    return point_[binder_[r]];  // a bound cell: the point's coordinate
  }

  void ToStack(const x86::Mem& m, const Value& v) {
    for (int k = 0; k < vecs_; ++k) {
      x86::Mem e = m;
      e.addOffset(k * width_ * 8);
      Store(e, v.v[k]);
    }
  }
  x86::Gp AvxFlag() {
    x86::Gp g = cc_.newInt64();
    cc_.mov(g, avx_ ? 1 : 0);
    return g;
  }
  x86::Gp Address(const x86::Mem& m) {
    x86::Gp g = cc_.newIntPtr();
    cc_.lea(g, m);
    return g;
  }

  void EmitInstr(const Instr& in) {
    Value d;
    const Value a = Src(in.a);
    auto binary = [&](InstId sse, InstId vex) {
      const Value b = Src(in.b);
      for (int k = 0; k < vecs_; ++k) {
        d.v[k] = NewVec();
        Op3(sse, vex, d.v[k], a.v[k], b.v[k]);
      }
    };
    switch (in.op) {
      case Op::kAdd: binary(x86::Inst::kIdAddpd, x86::Inst::kIdVaddpd); break;
      case Op::kSub: binary(x86::Inst::kIdSubpd, x86::Inst::kIdVsubpd); break;
      case Op::kMul: binary(x86::Inst::kIdMulpd, x86::Inst::kIdVmulpd); break;
      case Op::kDiv: binary(x86::Inst::kIdDivpd, x86::Inst::kIdVdivpd); break;
      case Op::kNeg: {
        const x86::Vec sign = Splat(0x8000000000000000ull);
        for (int k = 0; k < vecs_; ++k) {
          d.v[k] = NewVec();
          Op3(x86::Inst::kIdXorpd, isa_ == LaneIsa::kAvx512 ? x86::Inst::kIdVpxorq
                                                             : x86::Inst::kIdVxorpd,
              d.v[k], a.v[k], sign);
        }
        break;
      }
      case Op::kSquare: d = EmitSquare(a); break;
      default: break;  // not reached: Vectorizes() admits no other operation
    }
    values_[in.dst] = d;
    have_[in.dst] = 1;
  }

  // d := a * a in every lane where compiled::detail::SquareIsSafe holds (the
  // product's error from one FMA, exact where the test admits the value: the
  // same as Dekker's), else every lane through CompiledSquare.
  Value EmitSquare(const Value& a) {
    Value d;
    for (int k = 0; k < vecs_; ++k) {
      d.v[k] = NewVec();
      Op3(x86::Inst::kIdMulpd, x86::Inst::kIdVmulpd, d.v[k], a.v[k], a.v[k]);
    }
    Label slow = cc_.newLabel(), ok = cc_.newLabel();
    if (isa_ == LaneIsa::kSse2) {
      cc_.jmp(slow);  // no 64-bit compares, no FMA: the scalar test lane by lane
    } else {
      const x86::Vec expMask = Splat(0x7FF0000000000000ull), mant = Splat(0x000FFFFFFFFFFFFFull);
      const x86::Vec abs = Splat(0x7FFFFFFFFFFFFFFFull), scale = Splat(0x3C9FF00000000000ull);
      const x86::Vec low = Splat((uint64_t(1023 - 900) << 52) - 1), high = Splat(uint64_t(1023 + 1000) << 52);
      x86::Gp all = cc_.newUInt32();
      cc_.mov(all, 0);
      for (int k = 0; k < vecs_; ++k) {
        const x86::Vec& x = a.v[k];
        const x86::Vec& hi = d.v[k];
        x86::Vec e = NewVec(), lo = NewVec(), limit = NewVec();
        if (isa_ == LaneIsa::kAvx512) {
          cc_.vpandq(e, hi, expMask);
          x86::KReg k1 = cc_.newKb(), k2 = cc_.newKb(), k3 = cc_.newKb(), k4 = cc_.newKb();
          cc_.vpcmpgtq(k1, e, low);            // e >= 2^-900's exponent
          cc_.k(k1).vpcmpgtq(k2, high, e);     // e < 2^1000's
          cc_.k(k2).vptestmq(k3, hi, mant);    // not a power of two
          cc_.vmovapd(lo, hi);
          cc_.vfmsub231pd(lo, x, x);           // x*x - hi, exactly
          cc_.vandpd(lo, lo, abs);
          cc_.vmulpd(limit, e, scale);
          cc_.k(k3).vcmppd(k4, lo, limit, imm(int(x86::CmpImm::kLT)));
          x86::Gp bits = cc_.newUInt32();
          cc_.kmovb(bits, k4);
          cc_.cmp(bits, 0xFF);
          cc_.jne(slow);
        } else {
          x86::Vec t = NewVec(), z = NewVec();
          cc_.vpand(e, hi, expMask);
          cc_.vpcmpgtq(t, e, low);
          cc_.vpcmpgtq(z, high, e);
          cc_.vpand(t, t, z);
          cc_.vpand(z, hi, mant);
          x86::Vec zero = NewVec();
          cc_.vpxor(zero, zero, zero);
          cc_.vpcmpeqq(z, z, zero);
          cc_.vpandn(t, z, t);                 // ... and not a power of two
          cc_.vmovapd(lo, hi);
          cc_.vfmsub231pd(lo, x, x);
          cc_.vandpd(lo, lo, abs);
          cc_.vmulpd(limit, e, scale);
          cc_.vcmppd(z, lo, limit, imm(int(x86::CmpImm::kLT)));
          cc_.vpand(t, t, z);
          x86::Gp bits = cc_.newUInt32();
          cc_.vmovmskpd(bits, t);
          cc_.cmp(bits, 0xF);
          cc_.jne(slow);
        }
      }
      cc_.jmp(ok);
    }
    cc_.bind(slow);
    {
      ToStack(stackA_, a);
      x86::Gp pa = Address(stackA_), pd = Address(stackD_);
      InvokeNode* call;
      cc_.invoke(&call, imm((void*)&SquareLanes),
                 FuncSignatureT<void, const double*, double*, int64_t>());
      call->setArg(0, pa);
      call->setArg(1, pd);
      call->setArg(2, AvxFlag());
      for (int k = 0; k < vecs_; ++k) {
        x86::Mem e = stackD_;
        e.addOffset(k * width_ * 8);
        if (avx_) cc_.vmovupd(d.v[k], Sized(e));
        else cc_.emit(x86::Inst::kIdMovupd, d.v[k], Sized(e));
      }
    }
    cc_.bind(ok);
    return d;
  }

  x86::Compiler& cc_;
  const compiled::Program& p_;
  bool flow_;
  int n_;
  LaneIsa isa_;
  int width_, vecs_;
  bool avx_;
  bool needStack_ = false;
  int bind_[compiled::kMaxFormulas] = {};
  int binder_[kListCells] = {};
  const Value* point_ = nullptr;
  std::vector<Value> values_;
  std::vector<char> have_;
  x86::Mem stackA_, stackD_;
};

}  // namespace

std::atomic<LaneIsa> gLaneLimit{LaneIsa::kAvx512};

bool Built() { return true; }

LaneIsa LaneIsaHere() {
  __builtin_cpu_init();
  LaneIsa best = LaneIsa::kSse2;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) best = LaneIsa::kAvx2;
  if (best == LaneIsa::kAvx2 && __builtin_cpu_supports("avx512f") &&
      __builtin_cpu_supports("avx512dq"))
    best = LaneIsa::kAvx512;
  const LaneIsa limit = gLaneLimit.load();
  return best < limit ? best : limit;
}

void LimitLaneIsa(LaneIsa isa) { gLaneLimit.store(isa); }

std::unique_ptr<StepCode> StepCode::Generate(const compiled::Program& program, const int* bind,
                                             bool flow, int lanes) {
  const Scheme scheme = flow ? Scheme::kEuler : Scheme::kMap;
  return Generate(program, bind, scheme, scheme, lanes);
}

std::unique_ptr<StepCode> StepCode::Generate(const compiled::Program& program, const int* bind,
                                             Scheme scalar, Scheme laneScheme, int lanes) {
  const bool flow = laneScheme == Scheme::kEuler;
  CodeHolder code;
  if (code.init(Environment::host())) return nullptr;
  x86::Compiler cc(&code);
  const LaneIsa isa = lanes == LaneEmitter::kLanes && LaneEmitter::Vectorizes(program)
                         ? LaneIsaHere()
                         : LaneIsa::kNone;
  // The FMA comes with the AVX2 lane code (and its cap).
  const Label step =
      StepEmitter(cc, program, bind, scalar, LaneIsaHere() >= LaneIsa::kAvx2).Emit();
  Label laneEntry;
  if (isa != LaneIsa::kNone) laneEntry = LaneEmitter(cc, program, bind, flow, isa).Emit();
  if (cc.finalize()) return nullptr;
  std::unique_ptr<StepCode> s(new StepCode);
  s->pages_ = MapCode(code, s->size_);
  if (!s->pages_) return nullptr;
  char* base = static_cast<char*>(s->pages_);
  s->step_ = reinterpret_cast<StepFn>(base + code.labelOffsetFromBase(step));
  if (isa != LaneIsa::kNone) {
    s->lanes_ = reinterpret_cast<LaneFn>(base + code.labelOffsetFromBase(laneEntry));
    s->laneIsa_ = isa;
  }
  return s;
}

StepCode::~StepCode() {
  if (pages_) munmap(pages_, size_);
}

}  // namespace jit

#else  // no JIT in this build

namespace jit {
bool Built() { return false; }
LaneIsa LaneIsaHere() { return LaneIsa::kNone; }
void LimitLaneIsa(LaneIsa) {}
std::unique_ptr<StepCode> StepCode::Generate(const compiled::Program&, const int*, bool, int) {
  return nullptr;
}
std::unique_ptr<StepCode> StepCode::Generate(const compiled::Program&, const int*, Scheme, Scheme,
                                             int) {
  return nullptr;
}
StepCode::~StepCode() = default;
}  // namespace jit

#endif
