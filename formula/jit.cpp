#include "formula/jit.h"

#if defined(TARVOL_JIT) && defined(__x86_64__)

#include <sys/mman.h>
#include <unistd.h>

#include <asmjit/x86.h>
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
  StepEmitter(x86::Compiler& cc, const compiled::Program& p, const int* bind, bool flow)
      : cc_(cc), p_(p), flow_(flow), n_(p.Count()) {
    for (int i = 0; i < n_; ++i) bind_[i] = bind[i];
  }

  void Emit() {
    FuncNode* f = cc_.addFunc(
        FuncSignatureT<void, double*, double*, double, uint64_t, double*, uint64_t>());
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
    cc_.test(steps, steps);
    cc_.jz(done);
    cc_.bind(loop);
    point_ = pt;
    values_.assign(size_t(p_.Registers()), x86::Xmm());
    have_.assign(size_t(p_.Registers()), 0);
    for (const Instr& in : p_.Code()) EmitInstr(in);
    // All new coordinates first: a result may be another coordinate's old value.
    x86::Xmm next[compiled::kMaxFormulas];
    for (int i = 0; i < n_; ++i) {
      next[i] = cc_.newXmmSd();
      const uint16_t r = p_.Result(i);
      if (flow_) {
        Load(next[i], r);
        cc_.mulsd(next[i], dt);  // dt * value: the same product, operands commute exactly
        cc_.addsd(next[i], pt[i]);
      } else {
        Load(next[i], r);
      }
    }
    for (int i = 0; i < n_; ++i) {
      if (bind_[i] >= 0 && binder_[bind_[i]] == i) cc_.movsd(bound[i], pt[i]);
      cc_.movsd(pt[i], next[i]);
    }
    cc_.test(record, record);
    cc_.jz(noRecord);
    for (int i = 0; i < n_; ++i) cc_.movsd(x86::ptr(point, i * 8), pt[i]);
    {
      x86::Xmm t = cc_.newXmmSd();
      cc_.movsd(t, x86::ptr(point, coord, 3));
      cc_.movsd(x86::ptr(record), t);
      cc_.add(record, 8);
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
    cc_.ret();
    cc_.endFunc();
  }

 private:
  bool IsTemp(uint16_t r) const { return have_[r] != 0; }

  // dst := register r of the program.
  void Load(const x86::Xmm& dst, uint16_t r) { cc_.emit(x86::Inst::kIdMovsd, dst, Src(r)); }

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
      cc_.emit(x86::Inst::kIdMovsd, d, Src(in.a));
      cc_.emit(id, d, Src(in.b));
    };
    switch (in.op) {
      case Op::kAdd: binary(x86::Inst::kIdAddsd); break;
      case Op::kSub: binary(x86::Inst::kIdSubsd); break;
      case Op::kMul: binary(x86::Inst::kIdMulsd); break;
      case Op::kDiv: binary(x86::Inst::kIdDivsd); break;
      case Op::kNeg:
        cc_.emit(x86::Inst::kIdMovsd, d, Src(in.a));
        cc_.xorpd(d, Const2(0x8000000000000000ull));
        break;
      case Op::kSquare: EmitSquare(d, InXmm(in.a)); break;
      case Op::kSin: d = Call1(&mathfn::Sin, in.a); break;
      case Op::kCos: d = Call1(&mathfn::Cos, in.a); break;
      case Op::kTan: d = Call1(&mathfn::Tan, in.a); break;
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
    cc_.movsd(d, a);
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
    // Dekker's product: lo = a*a - d exactly.
    x86::Xmm c = cc_.newXmmSd(), xh = cc_.newXmmSd(), xl = cc_.newXmmSd(), u = cc_.newXmmSd();
    cc_.movsd(c, Const(0x41A0000002000000ull));  // 2^27 + 1
    cc_.mulsd(c, a);
    cc_.movsd(u, c);
    cc_.subsd(u, a);    // c - x
    cc_.movsd(xh, c);
    cc_.subsd(xh, u);   // c - (c - x)
    cc_.movsd(xl, a);
    cc_.subsd(xl, xh);  // x - xh
    x86::Xmm lo = cc_.newXmmSd(), w = cc_.newXmmSd();
    cc_.movsd(lo, d);
    cc_.movsd(w, xh);
    cc_.mulsd(w, xh);
    cc_.subsd(lo, w);   // hi - xh*xh
    cc_.movsd(w, xl);
    cc_.mulsd(w, xh);
    cc_.subsd(lo, w);   // - xl*xh
    cc_.subsd(lo, w);   // - xh*xl (the same product)
    cc_.movsd(w, xl);
    cc_.mulsd(w, xl);
    cc_.subsd(w, lo);   // xl*xl - (...)
    cc_.andpd(w, Const2(0x7FFFFFFFFFFFFFFFull));
    x86::Xmm limit = cc_.newXmmSd();
    cc_.movq(limit, e);
    cc_.mulsd(limit, Const(0x3C9FF00000000000ull));  // 0x1.ff8p-54
    cc_.ucomisd(limit, w);
    cc_.ja(ok);
    cc_.bind(slow);
    {
      InvokeNode* call;
      cc_.invoke(&call, imm((void*)&compiled::detail::SquareSlow), FuncSignatureT<double, double>());
      call->setArg(0, a);
      call->setRet(0, d);
    }
    cc_.bind(ok);
  }

  x86::Compiler& cc_;
  const compiled::Program& p_;
  bool flow_;
  int n_;
  int bind_[compiled::kMaxFormulas] = {};
  int binder_[kListCells] = {};
  x86::Gp regs_;
  const x86::Xmm* point_ = nullptr;
  std::vector<x86::Xmm> values_;
  std::vector<char> have_;
};

}  // namespace

bool Built() { return true; }

std::unique_ptr<StepCode> StepCode::Generate(const compiled::Program& program, const int* bind,
                                             bool flow, int /*lanes*/) {
  CodeHolder code;
  if (code.init(Environment::host())) return nullptr;
  x86::Compiler cc(&code);
  StepEmitter(cc, program, bind, flow).Emit();
  if (cc.finalize()) return nullptr;
  std::unique_ptr<StepCode> s(new StepCode);
  s->pages_ = MapCode(code, s->size_);
  if (!s->pages_) return nullptr;
  s->step_ = reinterpret_cast<StepFn>(static_cast<char*>(s->pages_));
  return s;
}

StepCode::~StepCode() {
  if (pages_) munmap(pages_, size_);
}

}  // namespace jit

#else  // no JIT in this build

namespace jit {
bool Built() { return false; }
std::unique_ptr<StepCode> StepCode::Generate(const compiled::Program&, const int*, bool, int) {
  return nullptr;
}
StepCode::~StepCode() = default;
}  // namespace jit

#endif
