// The scalar step in machine code: one function for all formulas of a step.
#include "formula/jitemit.h"

#if defined(TARVOL_JIT) && defined(__x86_64__)

#include "formula/jitvalue.h"

namespace jit {
namespace {

using namespace asmjit;
using compiled::Instr;
using compiled::Op;

// Emits one step function over the program (its values by ValueEmitter).
class StepEmitter : ValueEmitter {
 public:
  StepEmitter(x86::Compiler& cc, const compiled::Program& p, const int* bind, Scheme scheme,
              bool fma)
      : ValueEmitter(cc, p, bind, fma), flow_(scheme == Scheme::kEuler),
        rk4_(scheme == Scheme::kRk4) {}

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

    x86::Xmm pt[compiled::kMaxFormulas], bound[compiled::kMaxFormulas];
    for (int i = 0; i < n_; ++i) {
      pt[i] = cc_.newXmmSd();
      bound[i] = cc_.newXmmSd();
      cc_.movsd(pt[i], x86::ptr(point, i * 8));
    }
    Label loop = cc_.newLabel(), done = cc_.newLabel(), noRecord = cc_.newLabel();
    // Without math calls, a square that needs Pow leaves the code instead of
    // calling it, so that no call keeps the point out of registers.
    leave_ = Arithmetic();
    leaveLabel_ = cc_.newLabel();
    x86::Xmm half, sixth;
    if (rk4_) Rk4Factors(dt, half, sixth);
    cc_.test(steps, steps);
    cc_.jz(done);
    cc_.bind(loop);
    // All new coordinates first: a result may be another coordinate's old value.
    x86::Xmm next[compiled::kMaxFormulas];
    if (rk4_) {
      Rk4(dt, half, sixth, pt, size_t(n_),
          [&](const x86::Xmm* in, x86::Xmm* out) { Evaluate(in, out); }, next);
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
  // out[i] := the value of formula i with the bound cells reading in[].
  void Evaluate(const x86::Xmm* in, x86::Xmm* out) {
    Begin(in);
    for (const Instr& instr : p_.Code()) EmitInstr(instr);
    for (int i = 0; i < n_; ++i) {
      out[i] = cc_.newXmmSd();
      Load(out[i], p_.Result(i));
    }
  }

  bool flow_;  // Euler
  bool rk4_;
};

}  // namespace

Label EmitScalarStep(x86::Compiler& cc, const compiled::Program& program, const int* bind,
                     Scheme scheme, bool fma) {
  return StepEmitter(cc, program, bind, scheme, fma).Emit();
}

}  // namespace jit

#endif
