// The forward-mode rules of the compiled program's operations: how the tangent of
// an instruction's result is made from its operands a, b, their tangents ta, tb
// and its value r. The dual numbers (formula/tangent.cpp) and the machine code
// (formula/jittangent.cpp) both read this one table, so both take the same
// operations in the same order and give the same bits. The functions' partials
// are the slots of their table rows (formula/functions.h), by the rules of
// formula/derivatives.h.
#pragma once

#include <cstdint>

#include "formula/compiled.h"
#include "formula/derivatives.h"

namespace tangent {

// A partial times a tangent, and +0 where the tangent is 0: an argument that does
// not move that way costs nothing, not even a NaN or infinite partial.
inline double Scale(double partial, double t) { return t == 0 ? 0.0 : partial * t; }

enum class Form : uint8_t {
  kSum,         // ta + tb
  kDifference,  // ta - tb
  kNegation,    // -ta
  kProduct,     // Scale(a, tb) + Scale(b, ta)
  kQuotient,    // (ta - Scale(r, tb)) / b
  kChain,       // Scale(pa, ta), and + Scale(pb, tb) for two operands
};

// Where a chain's partial comes from.
enum class Partial : uint8_t {
  kNone,
  kTwice,        // 2 * a: x^2
  kPowIntegral,  // dmath::DPowIntegral(a, n): a^n multiplied out
  kSlot,         // the slot called at (a, b); b is 0 for a unary function
};

struct Rule {
  Form form = Form::kChain;
  bool two = false;  // a chain over two operands
  Partial pa = Partial::kNone, pb = Partial::kNone;
  fn::Partial slotA = nullptr, slotB = nullptr;  // for kSlot
};

inline Rule RuleOf(const compiled::Instr& in) {
  using compiled::Op;
  Rule r;
  switch (in.op) {
    case Op::kAdd: r.form = Form::kSum; break;
    case Op::kSub: r.form = Form::kDifference; break;
    case Op::kNeg: r.form = Form::kNegation; break;
    case Op::kMul: r.form = Form::kProduct; break;
    case Op::kDiv: r.form = Form::kQuotient; break;
    case Op::kSquare: r.pa = Partial::kTwice; break;
    case Op::kPowInt: r.pa = Partial::kPowIntegral; break;
    case Op::kPow:
      r.two = true;
      r.pa = r.pb = Partial::kSlot;
      r.slotA = &dmath::DPowBase;
      r.slotB = &dmath::DPowExponent;
      break;
    case Op::kCall1:
      r.pa = Partial::kSlot;
      r.slotA = in.f->dA;
      break;
    case Op::kCall2:
      r.two = true;
      r.pa = r.pb = Partial::kSlot;
      r.slotA = in.f->dA;
      r.slotB = in.f->dB;
      break;
  }
  return r;
}

// The machine code's call for kPowIntegral.
inline double PowIntegralPartial(double a, int64_t n) { return dmath::DPowIntegral(a, n); }

// A partial's value at the operands (a, b) of in.
inline double PartialValue(Partial p, fn::Partial slot, const Rule& rule,
                           const compiled::Instr& in, double a, double b) {
  switch (p) {
    case Partial::kTwice: return 2.0 * a;
    case Partial::kPowIntegral: return dmath::DPowIntegral(a, in.n);
    case Partial::kSlot: return slot(a, rule.two ? b : 0.0);
    case Partial::kNone: break;
  }
  return 0.0;
}

}  // namespace tangent
