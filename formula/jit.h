// Machine code for a compiled step (x86-64, asmjit): all formulas of an attractor in
// one function, the point kept in registers across the steps of a call, the math
// wrappers called as COMPUTE calls them, x^2 inline with the same exactness test
// as compiled::CompiledSquare. Bit for bit what the compiled program returns.
//
// The lane form (16 points at once) is vector code of the best instruction set
// the processor has (AVX-512, AVX2 with FMA, else SSE2; asked by cpuid when the
// code is made, capped by TARVOL_ISA): every value of the program in the vector
// registers of its lanes, the points held in registers across the steps, each
// lane the scalar operations in their order; x^2 is tested in vector registers
// (one FMA; SSE2: lane by lane). The functions and the powers are calls on all 16
// lanes at once: the table's lane forms, vector kernels for the transcendental ones.
//
// The code is written into pages mapped read-write, which are then switched to
// read-execute before the first call (mprotect); no page is ever writable and
// executable at once, and none has a writable alias.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "formula/compiled.h"
#include "formula/isa.h"

namespace jit {

struct LaneCall;  // what the lane code calls (formula/jitemit.h)

// The instruction sets of the lane code, in order (formula/isa.h).
using LaneIsa = isa::LaneIsa;

// The best lane code this build and processor run, within the caps of
// formula/isa.h (kNone without a JIT).
LaneIsa LaneIsaHere();
// Caps the lane code made from now on, and the math functions' lanes with it
// (isa::Limit; tests and benchmarks compare them; the default is no cap).
void LimitLaneIsa(LaneIsa isa);

// point: the coordinates (in and out); regs: the program's register file (cells
// and folded values; temporaries are the code's own; the bound cells are left as
// the last step bound them); steps: how many; record:
// null, or record[k] = point[coord] after step k, or for coord kRecordPoint the
// whole point: record[k * n + i] = point[i] (n coordinates). Returns 0, or, where a step
// needs what the code leaves to the caller (an x^2 that Pow has to give, in code
// without calls), the steps not done, that one included: point holds the point
// before it, and the bound cells are the caller's to set (the next step binds
// them anyway).
inline constexpr uint64_t kRecordPoint = ~uint64_t(0);
using StepFn = uint64_t (*)(double* point, double* regs, double dt, uint64_t steps,
                            double* record, uint64_t coord);
// The lane form: points[i * lanes + l], regs as the lanes' register file
// [reg * lanes + l]; record[k * lanes + l], or for coord kRecordPoint the whole
// point: record[(k * n + i) * lanes + l].
using LaneFn = void (*)(double* points, double* laneRegs, double dt, uint64_t steps,
                        double* record, uint64_t coord);

// What one step of the code does with the formulas' values v: take them as the
// new point (kMap: so one step is one evaluation), add dt v (kEuler), or take a
// whole RK4 step over them, the operations of integrate::Rk4Step in its order.
enum class Scheme : uint8_t { kMap, kEuler, kRk4 };

class StepCode {
 public:
  // Generates the step of program: formula i binds cell bind[i] (-1: none) and is
  // a flow when flow. Null when this build or processor has no JIT.
  static std::unique_ptr<StepCode> Generate(const compiled::Program& program, const int* bind,
                                            bool flow, int lanes);
  // The same with the scheme of each form: the lane form does kMap or kEuler.
  static std::unique_ptr<StepCode> Generate(const compiled::Program& program, const int* bind,
                                            Scheme scalar, Scheme lanes, int laneCount);
  ~StepCode();
  StepCode(const StepCode&) = delete;
  StepCode& operator=(const StepCode&) = delete;

  StepFn step() const { return step_; }
  LaneFn lanes() const { return lanes_; }  // null when not generated
  LaneIsa laneIsa() const { return laneIsa_; }
  // Where the code lives (for the test that checks the pages' protection).
  const void* address() const { return pages_; }

 private:
  StepCode() = default;
  void* pages_ = nullptr;
  size_t size_ = 0;
  std::unique_ptr<LaneCall[]> laneCalls_;  // the lane code points into it
  StepFn step_ = nullptr;
  LaneFn lanes_ = nullptr;
  LaneIsa laneIsa_ = LaneIsa::kNone;
};

// A whole step of a point and m tangent vectors along it (formula/tangent.h), the
// dual numbers' operations in their order: point (n coordinates, in and out),
// tangents[k * n + i] coordinate i of vector k (in and out), regs the dual
// program's register file (cells and folded values), dt a flow's step. Returns 0,
// or 1 where the step needs what the code leaves to the caller (an x^2 that Pow
// has to give, in code without calls): nothing is written then.
using TangentFn = uint64_t (*)(double* point, double* tangents, const double* regs, double dt);

class TangentCode {
 public:
  // The step of program by scheme with `directions` (1..kMaxFormulas + 1) tangent
  // vectors; formula i binds cell bind[i] (-1: none); list cell seedCell (-1: none)
  // moves by 1 along the last vector and not along the others (a derivative in a
  // constant). Null without a JIT.
  static std::unique_ptr<TangentCode> Generate(const compiled::Program& program, const int* bind,
                                               Scheme scheme, int directions, int seedCell = -1);
  ~TangentCode();
  TangentCode(const TangentCode&) = delete;
  TangentCode& operator=(const TangentCode&) = delete;

  TangentFn step() const { return step_; }
  const void* address() const { return pages_; }

 private:
  TangentCode() = default;
  void* pages_ = nullptr;
  size_t size_ = 0;
  TangentFn step_ = nullptr;
};

// Whether this build can generate code at all (x86-64 with asmjit).
bool Built();

}  // namespace jit
