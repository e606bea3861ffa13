// The compiled form of an attractor's step: the parse trees of all its formulas
// turned into one flat register program that returns bit for bit what COMPUTE
// returns for the same trees and list.
//
// Registers 0..127 mirror the cells of the variable and constant list; the program
// reads letters and numbers there by address. Registers from kFirstConstant on hold
// the values of subtrees that depend on numbers only (folded when compiled, with the
// very operations the evaluator uses), then the temporaries. The operations are the
// table's functions and mathfn::Pow; an integral constant exponent is multiplied out with
// mathfn::PowIntegral, and x^2, the common case, inline (CompiledSquare).
//
// A program depends on the trees and on the number cells it folded, not on the
// letters' values: constants are read from their registers at every step, so a
// swept or edited constant needs no new program. Matches() tells whether the trees
// and numbers are still those it was compiled from.
#pragma once

#include <cstdint>
#include <vector>

#include "formula/formel.h"
#include "formula/functions.h"

namespace compiled {

// The operations, each with the name of its handler in the portable loop; the one
// list makes the enum and the loop's handler table, so they cannot disagree.
#define TARVOL_COMPILED_OPS(X)                                                    \
  X(kAdd, add)                                                                    \
  X(kSub, sub)                                                                    \
  X(kMul, mul)                                                                    \
  X(kDiv, div)                                                                    \
  X(kNeg, neg)                                                                    \
  X(kPow, pow)       /* mathfn::Pow(a, b) */                                      \
  X(kSquare, square) /* a^2 */                                                    \
  X(kPowInt, powint) /* a^n, n integral, 0 < |n| < 4096, n != 2 */                \
  X(kCall1, call1)   /* a function of the table (formula/functions.h), 1 arg */   \
  X(kCall2, call2)   /* likewise, 2 args */

enum class Op : uint8_t {
#define TARVOL_OP_ENUM(op, handler) op,
  TARVOL_COMPILED_OPS(TARVOL_OP_ENUM)
#undef TARVOL_OP_ENUM
};

struct Instr {
  Op op;
  uint16_t dst, a, b;  // registers; b unused by one-operand operations
  int32_t n;           // the exponent of kPowInt; the node code of a kCall
  const fn::Function* f = nullptr;  // the function of a kCall
};

// Whether op reads its second operand.
inline bool TwoOperands(Op op) {
  return op == Op::kAdd || op == Op::kSub || op == Op::kMul || op == Op::kDiv ||
         op == Op::kPow || op == Op::kCall2;
}
// Whether op is arithmetic the code does itself (no call of a math function).
inline bool Arithmetic(Op op) {
  return op == Op::kAdd || op == Op::kSub || op == Op::kMul || op == Op::kDiv ||
         op == Op::kNeg || op == Op::kSquare;
}

inline constexpr int kMaxFormulas = 10;
inline constexpr uint16_t kFirstConstant = kListCells;  // folded values from here on

// One operation on its operands, as the program and the folding apply it; n is
// the exponent of kPowInt or the node code of a kCall.
double Apply(Op op, double a, double b, int32_t n);

// x^2 exactly as mathfn::Pow(x, 2) gives it (x*x rounded to long double, then to
// double): the double product is taken where it provably rounds the same way, and
// Pow is called for the rest (about one value in a thousand, zero, huge and tiny).
inline double CompiledSquare(double x);

class Program {
 public:
  // Compiles the trees of `count` formulas (1..10) over list. trees[i] may be null
  // (evaluates to NaN, as a missing tree does for Calculate). False for a buffer
  // that COMPUTE could not finish either (a cycle); the caller keeps COMPUTE then.
  bool Compile(const node* const* trees, int count, const value* list);

  int Count() const { return count_; }
  // The register holding the value of formula i after Run.
  uint16_t Result(int i) const { return results_[i]; }
  int Registers() const { return registers_; }
  const std::vector<Instr>& Code() const { return code_; }
  // Folded values: register kFirstConstant + k holds Constants()[k].
  const std::vector<double>& Constants() const { return constants_; }
  // The list cells the program reads (letters and unfolded cells), ascending.
  const std::vector<uint16_t>& CellsRead() const { return cellsRead_; }

  // Copies the folded values into a register file of Registers() doubles.
  void InitRegisters(double* regs) const;
  // Evaluates every formula on regs (cells 0..127 filled by the caller).
  void Run(double* regs) const;
  // `steps` whole steps of point on regs: cell bind[i] (when not -1) := point[i]
  // for every formula, Run, then point[i] := the value of formula i, or for a flow
  // point[i] + dt * that value. record, when not null: record[k] = point[coord]
  // after step k.
  void Steps(double* regs, double* point, const int* bind, bool flow, double dt,
             uint64_t steps, double* record, int coord) const;

  // Whether trees and list still hold the nodes and numbers the program was
  // compiled from (letters' values may differ).
  bool Matches(const node* const* trees, int count, const value* list) const;

 private:
  uint16_t CompileNode(const node* tree, uint16_t index, int depth);
  uint16_t Constant(double v);
  uint16_t Emit(Op op, uint16_t a, uint16_t b, int32_t n);
  // While compiling: folded values are kFirstConstant + k, results of
  // instruction k are 0x8000 | k until the temporaries are numbered.
  static bool IsConstant(uint16_t reg) { return !(reg & 0x8000) && reg >= kFirstConstant; }
  double ConstantValue(uint16_t reg) const { return constants_[reg - kFirstConstant]; }

  int count_ = 0;
  uint16_t results_[kMaxFormulas] = {};
  std::vector<Instr> code_;
  std::vector<uint8_t> modes_;  // the portable loop's handler per instruction
  uint16_t lastDst_ = 0xFFFF;   // the last instruction's register (none: 0xFFFF)
  std::vector<double> constants_;
  std::vector<uint16_t> cellsRead_;
  int registers_ = kListCells;
  uint16_t temps_ = kFirstConstant;  // first temporary once compiled
  bool failed_ = false;
  // What the program was compiled from: the nodes it visited and the numbers it folded.
  struct SeenNode { uint8_t formula; uint16_t index; node n; };
  struct SeenNumber { uint16_t cell; uint8_t state; double v; };
  std::vector<SeenNode> seenNodes_;
  std::vector<SeenNumber> seenNumbers_;
  const node* trees_[kMaxFormulas] = {};
  const value* list_ = nullptr;  // while compiling
};

// --- inline definitions ---

namespace detail {
double SquareSlow(double x);
inline uint64_t Bits(double v) {
  uint64_t b;
  __builtin_memcpy(&b, &v, sizeof b);
  return b;
}
inline double FromBits(uint64_t b) {
  double v;
  __builtin_memcpy(&v, &b, sizeof v);
  return v;
}
// Whether hi = x*x (double) equals x^2 rounded first to 64 bits, then to 53.
// Two roundings differ only when the exact square lies within 2^-64 (relative) of a
// midpoint between two doubles; lo = x*x - hi, exact by Dekker's product, tells how
// far it lies. Power-of-two results (a narrower grid below them) and the ranges
// where the product or the split could underflow or overflow take the slow way.
inline bool SquareIsSafe(double x, double hi) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const uint64_t b = Bits(hi);
  const uint64_t e = b & 0x7FF0000000000000ull;
  // 2^-900 <= |hi| < 2^1000, and not a power of two.
  if (e < (uint64_t(1023 - 900) << 52) || e >= (uint64_t(1023 + 1000) << 52)) return false;
  if ((b & 0x000FFFFFFFFFFFFFull) == 0) return false;
  const double c = kSplit * x;
  const double xh = c - (c - x);
  const double xl = x - xh;
  const double lo = xl * xl - (((hi - xh * xh) - xl * xh) - xh * xl);
  // ulp(hi) * (1/2 - 2^-11): beyond this |lo| is too near the midpoint.
  const double limit = FromBits(e) * 0x1.ff8p-54;
  return __builtin_fabs(lo) < limit;
}
}  // namespace detail

inline double CompiledSquare(double x) {
  const double hi = x * x;
  return detail::SquareIsSafe(x, hi) ? hi : detail::SquareSlow(x);
}

}  // namespace compiled
