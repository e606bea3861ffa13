// The lane form in machine code: 16 points at once in vector registers.
#include "formula/jitemit.h"

#if defined(TARVOL_JIT) && defined(__x86_64__)

#include <vector>

namespace jit {
namespace {

using namespace asmjit;
using compiled::Instr;
using compiled::Op;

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

// A call of the program on 16 lanes: the operands' lanes in a and b, the result's
// in d. The functions of the table through their lane forms (vector kernels for
// the transcendental ones), the powers lane by lane.
void CallLanes(const LaneCall* c, const double* a, const double* b, double* d) {
  ClearUpper(c->avx);
  switch (c->op) {
    case Op::kCall1: c->f->lanesUnary(a, d); break;
    case Op::kCall2: c->f->lanesBinary(a, b, d); break;
    default:
      for (int l = 0; l < 16; ++l) d[l] = compiled::Apply(c->op, a[l], b[l], c->n);
      break;
  }
}

// Emits the lane function: every value of the program as the vector registers of
// its 16 lanes, the points in registers across the steps, the cells and folded
// values loaded once. Each lane takes the scalar operations in their order, so
// it is the scalar code's bits.
class LaneEmitter {
 public:
  static constexpr int kLanes = 16;
  LaneEmitter(x86::Compiler& cc, const compiled::Program& p, const int* bind, bool flow,
              LaneIsa isa, LaneCall* calls)
      : cc_(cc), p_(p), flow_(flow), n_(p.Count()), isa_(isa),
        width_(isa == LaneIsa::kAvx512 ? 8 : isa == LaneIsa::kAvx2 ? 4 : 2),
        vecs_(kLanes / width_), avx_(isa != LaneIsa::kSse2), calls_(calls) {
    for (int i = 0; i < n_; ++i) bind_[i] = bind[i];
  }

  // Every program vectorizes: the arithmetic and x^2 in vector registers, the
  // functions and the powers as calls on all 16 lanes at once (CallLanes).
  static bool Vectorizes(const compiled::Program&) { return true; }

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
    if (needCalls_) {
      stackB_ = cc_.newStack(kLanes * 8, 64);
      // One record per instruction, kept with the code: what to call.
      for (size_t k = 0; k < p_.Code().size(); ++k) {
        const Instr& in = p_.Code()[k];
        calls_[k] = LaneCall{in.op, in.n, in.f, avx_ ? 1 : 0};
      }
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
    Label coordOnly = cc_.newLabel();
    cc_.cmp(coord, imm(-1));  // kRecordPoint: the whole point, every lane, from the registers
    cc_.jne(coordOnly);
    for (int i = 0; i < n_; ++i)
      for (int k = 0; k < vecs_; ++k) Store(x86::ptr(record, Offset(uint16_t(i), k)), pt[i].v[k]);
    cc_.add(record, n_ * kLanes * 8);
    cc_.jmp(noRecord);
    cc_.bind(coordOnly);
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
    for (const Instr& in : p_.Code()) {
      if (in.op == Op::kSquare) needStack_ = true;
      if (!compiled::Arithmetic(in.op)) needStack_ = needCalls_ = true;
    }
  }

  struct Value {
    x86::Vec v[8];
  };

  static bool Binary(Op op) { return compiled::TwoOperands(op); }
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
      default: d = EmitCall(in, a); break;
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

  // d := the call of instruction in on every lane: the operands through the stack.
  Value EmitCall(const Instr& in, const Value& a) {
    ToStack(stackA_, a);
    if (compiled::TwoOperands(in.op)) ToStack(stackB_, Src(in.b));
    x86::Gp pc = cc_.newIntPtr();
    cc_.mov(pc, imm(&calls_[&in - p_.Code().data()]));
    x86::Gp pa = Address(stackA_), pb = Address(stackB_), pd = Address(stackD_);
    InvokeNode* call;
    cc_.invoke(&call, imm((void*)&CallLanes),
               FuncSignatureT<void, const LaneCall*, const double*, const double*, double*>());
    call->setArg(0, pc);
    call->setArg(1, pa);
    call->setArg(2, pb);
    call->setArg(3, pd);
    Value d;
    for (int k = 0; k < vecs_; ++k) {
      x86::Mem e = stackD_;
      e.addOffset(k * width_ * 8);
      d.v[k] = Load(e);
    }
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
  bool needCalls_ = false;
  LaneCall* calls_;  // one per instruction, owned by the code
  int bind_[compiled::kMaxFormulas] = {};
  int binder_[kListCells] = {};
  const Value* point_ = nullptr;
  std::vector<Value> values_;
  std::vector<char> have_;
  x86::Mem stackA_, stackB_, stackD_;
};


}  // namespace

bool LanesVectorize(const compiled::Program& program) { return LaneEmitter::Vectorizes(program); }

Label EmitLaneStep(x86::Compiler& cc, const compiled::Program& program, const int* bind,
                   bool flow, LaneIsa isa, LaneCall* calls) {
  return LaneEmitter(cc, program, bind, flow, isa, calls).Emit();
}

}  // namespace jit

#endif
