/*
 * Holds the table that ties a function's name and node code to its scalar code, lane code,
 * derivatives and help text. The templates One, Two, Vec and Vec2 build the rows at compile time,
 * and Functions() copies them once into a vector that lives until the program ends. Lookups hand
 * out pointers into that vector: MatchName searches it by name for the parser, while ByCode goes
 * through an index built on first use. NameList and HelpText walk the same rows, so their order is
 * the table's order.
 */
#include "formula/functions.h"

#include <cstring>
#include <iterator>

#include "formula/derivatives.h"
#include "formula/formel.h"
#include "formula/mathfn.h"

namespace fn {
namespace {

// Lane by lane through the scalar function: the same bits by construction.
template <Unary F>
void Lanes1(const double* a, double* d) {
  // F is a template argument, so every scalar function gets a lane function of its own with the
  // plain LanesUnary signature.
  for (int l = 0; l < kLanes; ++l) d[l] = F(a[l]);
}
template <Binary F>
void Lanes2(const double* a, const double* b, double* d) {
  for (int l = 0; l < kLanes; ++l) d[l] = F(a[l], b[l]);
}

template <Unary F, Partial D>
constexpr Function One(const char* name, uint8_t code, const char* meaning, const char* edges) {
  // The initialisers are positional and must follow the field order of Function; the null entries
  // are the two-argument slots.
  return Function{name, code, 1, F, nullptr, &Lanes1<F>, nullptr, D, nullptr, meaning, edges};
}
template <Binary F, Partial DA, Partial DB>
constexpr Function Two(const char* name, uint8_t code, const char* meaning, const char* edges) {
  return Function{name, code, 2, nullptr, F, nullptr, &Lanes2<F>, DA, DB, meaning, edges};
}

// A function whose lanes have vector kernels of their own.
template <Unary F, LanesUnary L, Partial D>
constexpr Function Vec(const char* name, uint8_t code, const char* meaning, const char* edges) {
  // Nothing here checks L against F: a kernel given to Vec must itself match the scalar function
  // bit for bit in every lane.
  return Function{name, code, 1, F, nullptr, L, nullptr, D, nullptr, meaning, edges};
}
template <Binary F, LanesBinary L, Partial DA, Partial DB>
constexpr Function Vec2(const char* name, uint8_t code, const char* meaning, const char* edges) {
  return Function{name, code, 2, nullptr, F, nullptr, L, DA, DB, meaning, edges};
}

// Use One or Two where the scalar loop serves as lane code, Vec or Vec2 where mathfn has a kernel.
// Codes must be distinct, since a later row with the same code would replace the earlier one in
// CodeIndex. The partials follow argument order, so atan2, called as (y, x), lists DAtan2Y first.
const Function kRows[] = {
    Vec<mathfn::Sin, mathfn::SinLanes, dmath::DSin>("sin", kNodeSin, "sine, in radians", "NaN for |a| >= 2^53"),
    Vec<mathfn::Cos, mathfn::CosLanes, dmath::DCos>("cos", kNodeCos, "cosine", "NaN for |a| >= 2^53"),
    Vec<mathfn::Tan, mathfn::TanLanes, dmath::DTan>("tan", kNodeTan, "tangent", "NaN for |a| >= 2^53"),
    Vec<mathfn::Cot, mathfn::CotLanes, dmath::DCot>("cot", kNodeCot, "cotangent, 1/tan(a)", "infinity at 0"),
    Vec<mathfn::Exp, mathfn::ExpLanes, dmath::DExp>("exp", kNodeExp, "e to the power a",
                     "largest double from 709.7822265625 up, 0 from -708.39599609375 down"),
    Two<mathfn::Pow, dmath::DPowBase, dmath::DPowExponent>("pow", kNodePow, "a to the power b, as a^b",
                     "pow(0,0) = 1, pow(0,b<0) = largest double, NaN for a < 0 and b not whole"),
    Vec<mathfn::Log10, mathfn::Log10Lanes, dmath::DLog10>("log", kNodeLog, "decimal logarithm",
                       "-largest double at 0, NaN below 0, largest double at infinity"),
    Vec<mathfn::Ln, mathfn::LnLanes, dmath::DLn>("ln", kNodeLn, "natural logarithm",
                    "-largest double at 0, NaN below 0, largest double at infinity"),
    One<mathfn::Abs, dmath::DAbs>("abs", kNodeAbs, "absolute value", ""),
    One<mathfn::Sqrt, dmath::DSqrt>("sqrt", kNodeSqrt, "square root", "NaN below 0"),
    Vec<mathfn::Atan, mathfn::AtanLanes, dmath::DAtan>("atan", kNodeAtan, "arc tangent, in (-pi/2, pi/2)", ""),
    Vec<mathfn::Asin, mathfn::AsinLanes, dmath::DAsin>("asin", kNodeAsin, "arc sine, in [-pi/2, pi/2]", "NaN outside [-1, 1]"),
    Vec<mathfn::Acos, mathfn::AcosLanes, dmath::DAcos>("acos", kNodeAcos, "arc cosine, in [0, pi]", "NaN outside [-1, 1]"),
    Vec<mathfn::Sinh, mathfn::SinhLanes, dmath::DSinh>("sinh", kNodeSinh, "hyperbolic sine",
                      "+-largest double from |a| >= 709.7822265625"),
    Vec<mathfn::Cosh, mathfn::CoshLanes, dmath::DCosh>("cosh", kNodeCosh, "hyperbolic cosine", "largest double from |a| >= 709.7822265625"),
    Vec<mathfn::Tanh, mathfn::TanhLanes, dmath::DTanh>("tanh", kNodeTanh, "hyperbolic tangent", ""),
    One<mathfn::Floor, dmath::DZero>("floor", kNodeFloor, "largest whole number not above a", ""),
    One<mathfn::Sign, dmath::DZero>("sign", kNodeSign, "-1, 0 or 1 by the sign of a", ""),
    Two<mathfn::Min, dmath::DMinA, dmath::DMinB>("min", kNodeMin, "the smaller of a and b", "NaN if either is NaN"),
    Two<mathfn::Max, dmath::DMaxA, dmath::DMaxB>("max", kNodeMax, "the larger of a and b", "NaN if either is NaN"),
    Two<mathfn::Mod, dmath::DModA, dmath::DModB>("mod", kNodeMod, "a - b*floor(a/b): in [0, b) for b > 0",
                     "NaN for b = 0 or an infinite a or b"),
    Vec2<mathfn::Atan2, mathfn::Atan2Lanes, dmath::DAtan2Y, dmath::DAtan2X>("atan2", kNodeAtan2, "angle of the point (b, a) as atan2(y, x), in [-pi, pi]",
                       "0 when both are 0"),
};

// Direct lookup from node code to row. The array covers all 256 values of a uint8_t, so no code
// can index outside it, and codes without a row stay null.
struct CodeIndex {
  const Function* byCode[256] = {};
  CodeIndex() {
    for (const Function& f : Functions()) byCode[f.code] = &f;
  }
};

const CodeIndex& Index() {
  // Building the index calls Functions(), so the table is complete before the index exists and is
  // destroyed after it.
  static const CodeIndex index;
  return index;
}

}  // namespace

const std::vector<Function>& Functions() {
  // The vector is const and never grows, which keeps the row pointers held by the index and by
  // callers valid.
  static const std::vector<Function> table(std::begin(kRows), std::end(kRows));
  return table;
}

const Function* ByCode(uint8_t code) { return Index().byCode[code]; }

const Function* MatchName(const char* text) {
  const Function* best = nullptr;
  size_t bestLength = 0;
  for (const Function& f : Functions()) {
    const size_t n = std::strlen(f.name);
    // Only a strictly longer match replaces the best one, so row order does not matter: for
    // "sinh(a)" the row "sin" matches with 3 characters, then "sinh" wins with 4. strncmp stops at
    // the terminator, so a text shorter than the name is not read past its end.
    if (n > bestLength && std::strncmp(text, f.name, n) == 0) {
      best = &f;
      bestLength = n;
    }
  }
  return best;
}

std::string NameList() {
  std::string list;
  for (const Function& f : Functions()) list += (list.empty() ? "" : ", ") + std::string(f.name);
  return list;
}

std::string HelpText() {
  std::string text;
  for (const Function& f : Functions()) {
    std::string call = std::string(f.name) + (f.arity == 2 ? "(a,b)" : "(a)");
    // Pads the call to a 12-character column: "sin(a)" has 6 characters and gets 6 blanks. A call
    // of 12 or more gets one blank, so the meaning never touches it.
    call.resize(call.size() < 12 ? 12 : call.size() + 1, ' ');
    text += "  " + call + f.meaning;
    // An empty edges string drops the separator as well; the pointer is read here, so a row must
    // give "" and not null.
    if (*f.edges) text += std::string("; ") + f.edges;
    text += "\n";
  }
  return text;
}

}  // namespace fn
