/*
 * Turns parse trees into a flat list of register instructions and executes them. Compile walks the
 * trees with CompileNode, which emits operands before the operation using them, while Emit and
 * Constant fold what depends on numbers alone; only then are temporaries numbered. A caller loads
 * the constants with InitRegisters and fills the list cells, then calls Run for one evaluation or
 * Steps for many iterations. Matches compares the nodes and numbers recorded while compiling with
 * the current ones.
 */
#include "formula/compiled.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "formula/mathfn.h"
#include "formula/samebits.h"

namespace compiled {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Deeper than any tree MAKETREE builds (at most 127 nodes): only a cycle gets here.
constexpr int kMaxDepth = kNodeCells;

}  // namespace

namespace detail {
double SquareSlow(double x) { return mathfn::Pow(x, 2.0); }
}  // namespace detail

double Apply(Op op, double a, double b, int32_t n) {
  switch (op) {
    case Op::kAdd: return a + b;
    case Op::kSub: return a - b;
    case Op::kMul: return a * b;
    case Op::kDiv: return a / b;
    case Op::kNeg: return -a;
    case Op::kCall1: return fn::ByCode(uint8_t(n))->unary(a);
    case Op::kCall2: return fn::ByCode(uint8_t(n))->binary(a, b);
    case Op::kPow: return mathfn::Pow(a, b);
    case Op::kSquare: return CompiledSquare(a);
    // n is never 0 here, since CompileNode turns x^0 into 1. The test also catches -0.0: (-0.0)^3
    // gives 0.0, and 0^-1 gives DBL_MAX, not infinity.
    case Op::kPowInt:
      // Pow's own case for a zero base; every other base is multiplied out.
      if (a == 0.0) return n < 0 ? DBL_MAX : 0.0;
      return mathfn::PowIntegral(a, n);
  }
  return kNaN;
}

// Returns the register of v, adding it only if no equal one is pooled. With == instead of
// SameBits, 0.0 and -0.0 would share a register and a NaN would never be found again.
uint16_t Program::Constant(double v) {
  for (size_t k = 0; k < constants_.size(); ++k)
    if (SameBits(constants_[k], v)) return uint16_t(kFirstConstant + k);
  constants_.push_back(v);
  return uint16_t(kFirstConstant + constants_.size() - 1);
}

// Folds when every operand it reads is constant: 2 + 3 becomes the register holding 5 and adds no
// instruction. Otherwise the result is a mark, 0x8000 plus the instruction's index.
uint16_t Program::Emit(Op op, uint16_t a, uint16_t b, int32_t n) {
  const bool unary = !TwoOperands(op);
  if (IsConstant(a) && (unary || IsConstant(b)))
    return Constant(Apply(op, ConstantValue(a), unary ? 0.0 : ConstantValue(b), n));
  const fn::Function* f = op == Op::kCall1 || op == Op::kCall2 ? fn::ByCode(uint8_t(n)) : nullptr;
  // b repeats a for a one-operand operation, so its mode takes both operands from the previous
  // result or neither.
  code_.push_back(Instr{op, 0, a, unary ? a : b, n, f});  // dst numbered after folding ends
  return uint16_t(0x8000 | (code_.size() - 1));      // "result of instruction k"
}

// Compiles the subtree at index and returns its register: a list cell, a constant or an
// instruction mark. Once failed_ is set each call returns at once, so a cycle through both
// children unwinds instead of branching at every level.
uint16_t Program::CompileNode(const node* tree, uint16_t index, int depth) {
  if (failed_ || depth > kMaxDepth) {
    failed_ = true;
    return 0;
  }
  if (index == 0 || index >= kNodeCells) return Constant(kNaN);
  const node n = tree[index];
  seenNodes_.push_back(SeenNode{uint8_t(count_), index, n});
  auto unary = [&](Op op) { return Emit(op, CompileNode(tree, n.wLeft, depth + 1), 0, 0); };
  auto binary = [&](Op op, int32_t code) {
    // The left operand has its own statement because C++ leaves the order of argument evaluation
    // open. For a+b*c the product comes out as instruction 0 and the sum reads it as its previous
    // result.
    const uint16_t l = CompileNode(tree, n.wLeft, depth + 1);
    return Emit(op, l, CompileNode(tree, n.wRight, depth + 1), code);
  };
  switch (n.bInfo) {
    case kNodeNeg: return unary(Op::kNeg);
    case kNodePlus: return CompileNode(tree, n.wLeft, depth + 1);
    case '+': return binary(Op::kAdd, 0);
    case '-': return binary(Op::kSub, 0);
    case '*': return binary(Op::kMul, 0);
    case '/': return binary(Op::kDiv, 0);
    case kNodePow:
    case '^': {
      const uint16_t e = CompileNode(tree, n.wRight, depth + 1);
      const uint16_t b = CompileNode(tree, n.wLeft, depth + 1);
      if (IsConstant(e) && !IsConstant(b)) {
        const double y = ConstantValue(e);
        // Pow multiplies integral exponents out; x^0 is 1 for every x, NaN included.
        if (std::isfinite(y) && y == std::trunc(y) && std::fabs(y) < 4096.0) {
          if (y == 0.0) return Constant(1.0);
          if (y == 2.0) return Emit(Op::kSquare, b, 0, 0);
          // So x^-3 becomes kPowInt with n = -3, while x^0.5 and x^4096 stay kPow.
          return Emit(Op::kPowInt, b, 0, int32_t(y));
        }
      }
      return Emit(Op::kPow, b, e, 0);
    }
    default: {
      if (const fn::Function* f = fn::ByCode(n.bInfo)) {
        if (f->arity == 2) return binary(Op::kCall2, f->code);
        return Emit(Op::kCall1, CompileNode(tree, n.wLeft, depth + 1), 0, f->code);
      }
      // Unsigned, so a code below 'a' wraps to a huge cell and fails the same test as one too
      // large: 'c' gives cell 2, 'A' gives 4294967264.
      const unsigned cell = unsigned(n.bInfo) - 'a';
      if (cell >= unsigned(kListCells)) return Constant(kNaN);
      const value& c = list_[cell];
      // Only a number cell in state kCellNumber is folded, and it is recorded for Matches. Other
      // cells are read from their registers at run time.
      if (cell >= unsigned(kFirstNumberCell) && cell <= unsigned(kLastNumberCell) &&
          c.bExist == kCellNumber) {
        seenNumbers_.push_back(SeenNumber{uint16_t(cell), c.bExist, c.dValue});
        return Constant(c.dValue);
      }
      cellsRead_.push_back(uint16_t(cell));
      return uint16_t(cell);
    }
  }
}

// On failure the program is left empty, with count_ 0, so Matches then answers false.
bool Program::Compile(const node* const* trees, int count, const value* list) {
  *this = Program();
  if (count < 1 || count > kMaxFormulas || !list) return false;
  list_ = list;
  uint16_t roots[kMaxFormulas];
  for (count_ = 0; count_ < count; ++count_) {
    const node* t = trees[count_];
    trees_[count_] = t;
    if (!t) {
      roots[count_] = Constant(kNaN);
      continue;
    }
    // Node 0 holds the root's index in wRight, so a new root must count as a change.
    seenNodes_.push_back(SeenNode{uint8_t(count_), 0, t[0]});
    roots[count_] = CompileNode(t, t[0].wRight, 0);
  }
  list_ = nullptr;
  if (failed_) {
    *this = Program();
    return false;
  }
  // Registers: cells, folded values, then one temporary per instruction.
  temps_ = uint16_t(kFirstConstant + constants_.size());
  // Temporaries start after the constants, whose number is known only now. With 3 constants temps_
  // is 131, and the mark 0x8002 becomes register 133.
  auto resolve = [&](uint16_t r) { return r & 0x8000 ? uint16_t(temps_ + (r & 0x7FFF)) : r; };
  for (size_t k = 0; k < code_.size(); ++k) {
    Instr& in = code_[k];
    in.dst = uint16_t(temps_ + k);
    in.a = resolve(in.a);
    in.b = resolve(in.b);
  }
  for (int i = 0; i < count_; ++i) results_[i] = resolve(roots[i]);
  // Which operands are the previous instruction's result: the handler per
  // instruction is 4 * op + (a is it) + 2 * (b is it).
  modes_.resize(code_.size());
  // Example: a subtraction (op 1) whose b alone is the previous result gets 4 * 1 + 2 = 6, which
  // is sub_ra in the handler table of Steps.
  for (size_t k = 0; k < code_.size(); ++k) {
    const bool a = k > 0 && code_[k].a == code_[k - 1].dst;
    const bool b = k > 0 && code_[k].b == code_[k - 1].dst;
    modes_[k] = uint8_t(4 * int(code_[k].op) + (a ? 1 : 0) + (b ? 2 : 0));
  }
  lastDst_ = code_.empty() ? uint16_t(0xFFFF) : code_.back().dst;
  registers_ = temps_ + int(code_.size());
  std::sort(cellsRead_.begin(), cellsRead_.end());
  cellsRead_.erase(std::unique(cellsRead_.begin(), cellsRead_.end()), cellsRead_.end());
  return true;
}

// One call lasts for many runs, since instructions write only to registers from temps_ on.
void Program::InitRegisters(double* regs) const {
  for (size_t k = 0; k < constants_.size(); ++k) regs[kFirstConstant + k] = constants_[k];
}

void Program::Run(double* r) const {
  for (const Instr& in : code_) {
    const double a = r[in.a], b = r[in.b];
    double v;
    switch (in.op) {
      case Op::kAdd: v = a + b; break;
      case Op::kSub: v = a - b; break;
      case Op::kMul: v = a * b; break;
      case Op::kDiv: v = a / b; break;
      case Op::kNeg: v = -a; break;
      case Op::kSquare: v = CompiledSquare(a); break;
      case Op::kCall1: v = in.f->unary(a); break;
      case Op::kCall2: v = in.f->binary(a, b); break;
      default: v = Apply(in.op, a, b, in.n); break;
    }
    r[in.dst] = v;
  }
}

// GCC's global common subexpression pass merges the handlers' dispatch jumps
// back into one; its manual advises against it for computed gotos.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-gcse")))
#endif
void Program::Steps(double* r, double* point, const int* bind, bool flow, double dt,
                    uint64_t steps, double* record, int coord) const {
  // Everything a step needs in locals: the loop below is the whole portable path.
  struct Binding { int cell, coordinate; };
  Binding binds[kMaxFormulas];
  int nb = 0;
  for (int i = 0; i < count_; ++i)
    if (bind[i] >= 0) binds[nb++] = Binding{bind[i], i};
  const Instr* const begin = code_.data();
  const Instr* const end = begin + code_.size();
  const int n = count_;
  double next[kMaxFormulas];
  for (uint64_t k = 0; k < steps; ++k) {
    // All bound cells are loaded before any formula runs, so each formula sees the point the
    // previous step left.
    for (int j = 0; j < nb; ++j) r[binds[j].cell] = point[binds[j].coordinate];
    // Threaded dispatch: each operation jumps to the next one's handler itself,
    // which the processor predicts far better than one shared switch. The value
    // just computed stays in acc: an operand that is the previous result is read
    // from there, not back from memory (handlers _a* and _*a).
    const double* const rr = r;
    double acc = 0;
    if (begin != end) {
// The four labels per operation must keep the order rr, ar, ra, aa that Compile's mode numbers
// assume.
#define TARVOL_HANDLERS(op, name) &&name##_rr, &&name##_ar, &&name##_ra, &&name##_aa,
      static void* const kHandlers[] = {TARVOL_COMPILED_OPS(TARVOL_HANDLERS)};
#undef TARVOL_HANDLERS
      const Instr* in = begin;
      const uint8_t* mode = modes_.data();
// The result is stored even when the next instruction takes it from acc, since later instructions
// and the formulas' results can read the register. The end test comes before the jump, so no mode
// past the last is read.
#define TARVOL_NEXT                 \
  r[in->dst] = acc;                 \
  ++mode;                           \
  if (++in == end) goto finished;   \
  goto* kHandlers[*mode]
#define TARVOL_OP(name, expr)                                  \
  name##_rr : {                                                \
    const double a = rr[in->a], b = rr[in->b];                 \
    acc = (expr);                                              \
    TARVOL_NEXT;                                               \
  }                                                            \
  name##_ar : {                                                \
    const double a = acc, b = rr[in->b];                       \
    acc = (expr);                                              \
    TARVOL_NEXT;                                               \
  }                                                            \
  name##_ra : {                                                \
    const double a = rr[in->a], b = acc;                       \
    acc = (expr);                                              \
    TARVOL_NEXT;                                               \
  }                                                            \
  name##_aa : {                                                \
    const double a = acc, b = acc;                             \
    acc = (expr);                                              \
    TARVOL_NEXT;                                               \
  }
      goto* kHandlers[*mode];
      TARVOL_OP(add, a + b)
      TARVOL_OP(sub, a - b)
      TARVOL_OP(mul, a * b)
      TARVOL_OP(div, a / b)
      TARVOL_OP(neg, ((void)b, -a))
      TARVOL_OP(square, ((void)b, CompiledSquare(a)))
      TARVOL_OP(pow, mathfn::Pow(a, b))
      TARVOL_OP(powint, Apply(Op::kPowInt, a, b, in->n))
      TARVOL_OP(call1, ((void)b, in->f->unary(a)))
      TARVOL_OP(call2, in->f->binary(a, b))
#undef TARVOL_OP
#undef TARVOL_NEXT
    finished:;
    }
    for (int i = 0; i < n; ++i) next[i] = results_[i] == lastDst_ ? acc : r[results_[i]];
    if (flow) {
      for (int i = 0; i < n; ++i) point[i] = point[i] + dt * next[i];
    } else {
      for (int i = 0; i < n; ++i) point[i] = next[i];
    }
    if (record) record[k] = point[coord];
  }
}

bool Program::Matches(const node* const* trees, int count, const value* list) const {
  if (count != count_ || count_ == 0) return false;
  // Equal null patterns are checked first because the next loop indexes into the trees without a
  // test.
  for (int i = 0; i < count_; ++i)
    if ((trees[i] == nullptr) != (trees_[i] == nullptr)) return false;
  for (const SeenNode& s : seenNodes_)
    if (std::memcmp(&trees[s.formula][s.index], &s.n, sizeof(node)) != 0) return false;
  // The code's shape depends on these values: x^2 compiled to kSquare no longer fits once that
  // number becomes 3.
  for (const SeenNumber& s : seenNumbers_)
    if (list[s.cell].bExist != s.state || !SameBits(list[s.cell].dValue, s.v)) return false;
  return true;
}

}  // namespace compiled
