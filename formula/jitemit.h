// The emitters of the machine code (formula/jit.h): the scalar step, the tangent
// step and the lane form. Internal to formula/; each lives in its own file.
#pragma once

#if defined(TARVOL_JIT) && defined(__x86_64__)

#include <asmjit/x86.h>

#include "formula/compiled.h"
#include "formula/jit.h"

namespace jit {

// Emits the scalar step function (StepFn) of program into cc, one step of the
// scheme; fma: the machine has FMA (used only where it gives the same bits).
// Returns its entry.
asmjit::Label EmitScalarStep(asmjit::x86::Compiler& cc, const compiled::Program& program,
                             const int* bind, Scheme scheme, bool fma);

// Emits the tangent step function (TangentFn) of program: one step of the scheme
// with `directions` tangent vectors (cell seedCell moving along the last), by the
// rules of formula/tangentrules.h.
asmjit::Label EmitTangentStep(asmjit::x86::Compiler& cc, const compiled::Program& program,
                              const int* bind, Scheme scheme, int directions, int seedCell,
                              bool fma);

// What the lane code calls for one instruction that it does not do in vector
// registers (a function of the table, a power), on all 16 lanes at once.
struct LaneCall {
  compiled::Op op;
  int32_t n;
  const fn::Function* f;
  int64_t avx;  // the caller's vector registers have upper halves to clear
};

// Whether the lane form can be made for program.
bool LanesVectorize(const compiled::Program& program);
// Emits the lane function (LaneFn, 16 lanes) of program in the instruction set isa;
// calls holds one record per instruction of the program, for the code's lifetime.
asmjit::Label EmitLaneStep(asmjit::x86::Compiler& cc, const compiled::Program& program,
                           const int* bind, bool flow, LaneIsa isa, LaneCall* calls);

}  // namespace jit

#endif
