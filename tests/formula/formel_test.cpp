/*
 * Parses formula texts with MAKETREE and checks four results: whether the syntax is accepted, how
 * the tree nodes are numbered, how the shared list's cells are marked, and what COMPUTE returns.
 * Parsed owns one list and a node buffer per formula, so formulas added to the same object share
 * letters and number cells, and the order of the Add calls matters. Evaluation tests parse first,
 * then set letters with SETVALUE, then call Eval, which reads the cells as they stand. The last
 * tests bypass the parser and hand COMPUTE node arrays that no formula would produce.
 */
#include "formula/formel.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A list and one tree per formula, freed at the end of the test.
class Parsed {
 public:
  Parsed() : list_(CREATEVARCONSTLIST()) {}
  ~Parsed() {
    for (HNODEBUFFER b : buffers_) DELETENODEBUFFER(b);
    DELETEVARCONSTLIST(list_);
  }
  // Parses text into a new buffer; returns MAKETREE's result.
  uint16_t Add(const std::string& text) {
    std::vector<char> t(text.begin(), text.end());
    t.push_back(0);
    // The buffer is stored before parsing, so a failed parse still takes an index and is still
    // freed by the destructor.
    buffers_.push_back(CREATENODEBUFFER());
    return MAKETREE(t.data(), list_, buffers_.back());
  }
  // Node 0 holds no operand: its wRight is the index of the root, where the evaluation starts.
  double Eval(size_t i = 0) const {
    LPNODE n = NodeCells(buffers_[i]);
    return COMPUTE(n, n[0].wRight, VarConstCells(list_));
  }
  LPNODE Nodes(size_t i = 0) const { return NodeCells(buffers_[i]); }
  HVARCONSTLIST list() const { return list_; }
  LPVARCONSTLIST cells() const { return VarConstCells(list_); }

 private:
  HVARCONSTLIST list_;
  std::vector<HNODEBUFFER> buffers_;
};

// Packed fields are read by value: gtest would bind a misaligned reference.
std::tuple<int, int, int> Fields(const node& n) { return {int(n.bInfo), int(n.wLeft), int(n.wRight)}; }
double Value(const value& v) { return v.dValue; }

// Works on a zero-terminated copy because CHECKFORMULA removes blanks in the text it is given.
bool Check(const std::string& text) {
  std::vector<char> t(text.begin(), text.end());
  t.push_back(0);
  return CHECKFORMULA(t.data()) == 1;
}

TEST(Syntax, ValidFormulas) {
  // "x=e" reads the letter e, while "x=e5" and "x=." are numbers without mantissa digits, which
  // evaluate to 0 further down.
  for (const char* f : {"x=y+1-a*x^2", "y=x*b", "x'=-y-z", "x = a * b", "x=e", "x=2e-3", "x=e5",
                        "x=.", "x=ln(a)", "x=log(a)", "x=--a", "x=a--b", "x=2*-a*b", "x=a^-b*c",
                        "x=pow(a,b)", "x=sin(x)+cos(y)*tan(z)/cot(a)", "x=exp(-x^2)", "x=+a",
                        "x=((a))", "x=1.5e+2", "x=2E3", "z'=b+z*(x-c)"})
    EXPECT_TRUE(Check(f)) << f;
}

TEST(Syntax, InvalidFormulas) {
  // Blanks go before the check, so "x=a b" fails as "x=ab" does. A tab is not removed as a blank
  // and makes the text invalid.
  for (const char* f : {"x=ab", "x=a b", "x=a2", "x=A", "x=sin x", "x=sin(x,y)", "x=pow(x)",
                        "x=(a", "x=a)", "x=", "x=a+", "xa=1", "X=a", "x:=a", "x=2e", "x=\ta",
                        "", "=a", "x", "x''=a", "x=sin", "x=foo(a)", "x=a,b", "x=()",
                        "x(=a", "x=a^", "x=*a"})
    EXPECT_FALSE(Check(f)) << '"' << f << '"';
}

TEST(Syntax, BlanksAreRemovedInPlace) {
  char text[] = " x = a *  b ";
  EXPECT_EQ(CHECKFORMULA(text), 1);
  EXPECT_STREQ(text, "x=a*b");
  // KILLSPACES checks no syntax, so the text need not be a formula.
  char other[] = "a b  c";
  KILLSPACES(other);
  EXPECT_STREQ(other, "abc");
}

TEST(Syntax, LengthLimitGuardsTheNodeBuffer) {
  // 127 characters parse; one more is refused instead of overrunning the buffer.
  std::string ok = "x=a";
  while (ok.size() < 127) ok += "+a";
  ok.resize(127);
  if (ok.back() == '+') ok.back() = 'a';
  EXPECT_TRUE(Check(ok)) << ok.size();
  // The refused text has 127 + 2 = 129 characters and is otherwise a well-formed sum, so only its
  // length can make it fail.
  std::string longer = ok + "+a";
  EXPECT_FALSE(Check(longer));
  // Blanks do not count: they are gone before the limit applies.
  EXPECT_TRUE(Check(std::string(200, ' ') + "x=a"));
}

TEST(Tree, NumberingFollowsTheReadingOrder) {
  Parsed p;
  ASSERT_TRUE(p.Add("x=a+b*c"));
  LPNODE n = p.Nodes();
  EXPECT_EQ(Fields(n[0]), std::make_tuple(0, 0, 2));
  // Entry i describes node i + 1. Operands and operators are numbered left to right: a=1, +=2,
  // b=3, *=4, c=5. The root is therefore 2, with a on its left and the product, node 4, on its
  // right.
  const node expected[] = {{'a', 0, 0}, {'+', 1, 4}, {'b', 0, 0}, {'*', 3, 5}, {'c', 0, 0}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Fields(n[i + 1]), Fields(expected[i])) << i + 1;
}

TEST(Tree, SignAndFunctionNodesFollowTheirOperands) {
  Parsed p;
  ASSERT_TRUE(p.Add("x=-sin(a)"));
  LPNODE n = p.Nodes();
  // 1 "a", 2 sin(1), 3 minus(2).
  EXPECT_EQ(Fields(n[0]), std::make_tuple(0, 0, 3));
  EXPECT_EQ(Fields(n[1]), std::make_tuple('a', 0, 0));
  EXPECT_EQ(Fields(n[2]), std::make_tuple(int(kNodeSin), 1, 0));
  EXPECT_EQ(Fields(n[3]), std::make_tuple(int(kNodeNeg), 2, 0));
}

TEST(Tree, FlowAndMapGiveTheSameTree) {
  Parsed p;
  ASSERT_TRUE(p.Add("x'=-y-z"));
  ASSERT_TRUE(p.Add("x=-y-z"));
  // The tree uses only nodes 0 to 4, so comparing ten also requires the unused cells behind it to
  // match.
  EXPECT_EQ(std::memcmp(p.Nodes(0), p.Nodes(1), 10 * sizeof(node)), 0);
}

TEST(Tree, FunctionCodes) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"x=sin(a)", 1}, {"x=cos(a)", 2}, {"x=tan(a)", 3}, {"x=cot(a)", 4}, {"x=ln(a)", 5},
      {"x=exp(a)", 6}, {"x=pow(a,b)", 7}, {"x=log(a)", 10}};
  for (const auto& [text, code] : cases) {
    Parsed p;
    ASSERT_TRUE(p.Add(text)) << text;
    LPNODE n = p.Nodes();
    // With a single call on the right-hand side the root is the function node itself, so its bInfo
    // is the function code.
    EXPECT_EQ(n[n[0].wRight].bInfo, code) << text;
  }
}

TEST(List, VariablesConstantsAndNumbers) {
  Parsed p;
  ASSERT_TRUE(p.Add("x=y+1-a*x^2"));
  ASSERT_TRUE(p.Add("y=x*b"));
  LPVARCONSTLIST c = p.cells();
  EXPECT_EQ(c['x' - 'a'].bExist, kCellVariable);
  EXPECT_EQ(c['y' - 'a'].bExist, kCellVariable);  // read first on a right-hand side
  EXPECT_EQ(c[0].bExist, kCellConstant);
  EXPECT_EQ(c[1].bExist, kCellConstant);
  // Letters own cells 0 to 25 and numbers follow from 26 in reading order: the 1 takes cell 26,
  // the 2 takes 27.
  EXPECT_EQ(c[26].bExist, kCellNumber);
  EXPECT_EQ(Value(c[26]), 1.0);
  EXPECT_EQ(c[27].bExist, kCellNumber);
  EXPECT_EQ(Value(c[27]), 2.0);
  EXPECT_EQ(c[28].bExist, kCellFree);
  // The index counts constants only, skipping the variables x and y; 0 marks the end.
  EXPECT_EQ(GETCONSTANT(p.list(), 0), 'a');
  EXPECT_EQ(GETCONSTANT(p.list(), 1), 'b');
  EXPECT_EQ(GETCONSTANT(p.list(), 2), 0);
  // The number node codes name their cells.
  EXPECT_EQ(p.Nodes(0)[3].bInfo, 26 + 97);
}

TEST(List, NewListIsEmpty) {
  HVARCONSTLIST h = CREATEVARCONSTLIST();
  EXPECT_EQ(GETCONSTANT(h, 0), 0);
  for (char l = 'a'; l <= 'z'; ++l) EXPECT_EQ(GETVALUE(h, l), 0.0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(VarConstCells(h));
  for (int i = 0; i < kListBytes; ++i) ASSERT_EQ(bytes[i], 0) << i;
  DELETEVARCONSTLIST(h);
}

TEST(List, InitKeepsValues) {
  Parsed p;
  ASSERT_TRUE(p.Add("x=y+1-a*x^2"));
  SETVALUE(p.list(), 'a', 1.4);
  EXPECT_EQ(p.cells()[0].bExist, kCellConstant);  // SETVALUE leaves the state
  INITVARCONSTLIST(p.list());
  for (int i = 0; i < kListCells; ++i) EXPECT_EQ(p.cells()[i].bExist, 0);
  // The number cell is marked unused as well, yet its old value stays until another parse writes
  // to it.
  EXPECT_EQ(Value(p.cells()[26]), 1.0);
  ASSERT_TRUE(p.Add("x=y+1-a*x^2"));
  EXPECT_EQ(GETVALUE(p.list(), 'a'), 1.4);
}

TEST(List, ByteImage) {
  HVARCONSTLIST h = CREATEVARCONSTLIST();
  VarConstCells(h)[0].bExist = kCellConstant;
  SETVALUE(h, 'a', 1.0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(VarConstCells(h));
  // The state byte comes first, directly followed by the eight bytes of 1.0 (0x3FF0000000000000)
  // in little-endian order. Padding between the fields would break this image.
  const uint8_t head[9] = {1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  EXPECT_EQ(std::memcmp(bytes, head, 9), 0);
  for (int i = 9; i < kListBytes; ++i) ASSERT_EQ(bytes[i], 0) << i;
  DELETEVARCONSTLIST(h);
}

TEST(List, VariableStaysVariableWhateverTheOrder) {
  Parsed p;
  ASSERT_TRUE(p.Add("y=x*b"));          // x read as a constant first
  ASSERT_TRUE(p.Add("x=y+1-a*x^2"));    // then defined
  EXPECT_EQ(p.cells()['x' - 'a'].bExist, kCellVariable);
  ASSERT_TRUE(p.Add("z=x"));            // a later read keeps it a variable
  EXPECT_EQ(p.cells()['x' - 'a'].bExist, kCellVariable);
}

TEST(List, EveryParseTakesNewNumberCellsUntilNoneIsLeft) {
  Parsed p;
  // Equal numbers are not shared, so each round takes two cells and fifty rounds fill cells 26 to
  // 125.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(p.Add("x=1+2")) << i;  // 100 cells
  EXPECT_EQ(p.cells()[125].bExist, kCellNumber);
  EXPECT_FALSE(p.Add("x=3"));
  EXPECT_TRUE(p.Add("x=a"));  // no number needed
  // The number 3 was refused although cells 126 and 127 are free: numbers stop at cell 125.
  EXPECT_EQ(p.cells()[126].bExist, kCellFree);
  EXPECT_EQ(p.cells()[127].bExist, kCellFree);
}

TEST(List, FailedParseKeepsWhatItMarked) {
  Parsed p;
  // The parse fails only at the missing last operand, after x, a and the 3 have already been
  // entered in the list.
  EXPECT_FALSE(p.Add("x=a+3+"));
  EXPECT_EQ(p.cells()['x' - 'a'].bExist, kCellVariable);
  EXPECT_EQ(p.cells()[0].bExist, kCellConstant);
  EXPECT_EQ(p.cells()[26].bExist, kCellNumber);
  EXPECT_EQ(Value(p.cells()[26]), 3.0);
}

struct EvalCase {
  const char* formula;
  // Letters read by the formula but not listed here keep the 0 of a new list.
  std::map<char, double> values;
  double expected;
};

// Test names show the formula and its values.
void PrintTo(const EvalCase& c, std::ostream* os) {
  *os << c.formula;
  for (const auto& [letter, v] : c.values) *os << " " << letter << "=" << v;
}

const double kInf = HUGE_VAL;
const double kNaN = std::nan("");

class Evaluation : public ::testing::TestWithParam<EvalCase> {};

TEST_P(Evaluation, GivesTheValue) {
  const EvalCase& c = GetParam();
  Parsed p;
  ASSERT_TRUE(p.Add(c.formula)) << c.formula;
  for (const auto& [letter, v] : c.values) SETVALUE(p.list(), letter, v);
  const double got = p.Eval();
  // NaN compares unequal to itself, so it needs its own test.
  if (std::isnan(c.expected))
    EXPECT_TRUE(std::isnan(got)) << c.formula << " gave " << got;
  else
    EXPECT_EQ(got, c.expected) << c.formula;  // exact, infinities by sign
}

// Powers group from the left: 2^3^2 is (2^3)^2 = 64. A sign covers the whole following product but
// stops at a sum: a^-b*c with 2, 1, 3 is 2^-(1*3) = 0.125, while 2^-1+1 is 1.5. Some overflows end
// at DBL_MAX, as in exp(710) and 10^5000, others at infinity, as in 10^400 and 1/0.
INSTANTIATE_TEST_SUITE_P(
    Formulas, Evaluation,
    ::testing::Values(
        EvalCase{"x=x*(1+k*(1-x))", {{'x', 0.5}, {'k', 3}}, 1.25},
        EvalCase{"x=y+1-a*x^2", {{'x', 1}, {'y', 0.3}, {'a', 1.4}}, 0.3 + 1 - 1.4},
        EvalCase{"x=2^3^2", {}, 64}, EvalCase{"x=-2^2", {}, -4}, EvalCase{"x=(-2)^2", {}, 4},
        EvalCase{"x=2^-1+1", {}, 1.5}, EvalCase{"x=a^-b*c", {{'a', 2}, {'b', 1}, {'c', 3}}, 0.125},
        EvalCase{"x=-a+b", {{'a', 1}, {'b', 5}}, 4}, EvalCase{"x=a--b", {{'a', 1}, {'b', 5}}, 6},
        EvalCase{"x=2*-a*b", {{'a', 3}, {'b', 5}}, -30}, EvalCase{"x=8/2/2", {}, 2},
        EvalCase{"x=7-2-1", {}, 4}, EvalCase{"x=pow(-8,1/3)", {}, kNaN},
        EvalCase{"x=pow(-2,3)", {}, -8}, EvalCase{"x=ln(0)", {}, -DBL_MAX},
        EvalCase{"x=log(100)", {}, 2}, EvalCase{"x=exp(710)", {}, DBL_MAX},
        EvalCase{"x=exp(-710)", {}, 0}, EvalCase{"x=1/0", {}, kInf},
        EvalCase{"x=-1/0", {}, -kInf}, EvalCase{"x=0/0", {}, kNaN}, EvalCase{"x=cot(0)", {}, kInf},
        EvalCase{"x=sin(1e20)", {}, kNaN}, EvalCase{"x=2e-3", {}, 2e-3 * 1.0},
        EvalCase{"x=e5", {}, 0}, EvalCase{"x=.", {}, 0}, EvalCase{"x=e", {{'e', 2.5}}, 2.5},
        EvalCase{"x=1.25", {}, 1.25}, EvalCase{"x=ln(a)", {{'a', -1}}, kNaN},
        EvalCase{"x=ln(a)", {{'a', kInf}}, DBL_MAX}, EvalCase{"x=pow(0,0)", {}, 1},
        EvalCase{"x=pow(0,-1)", {}, DBL_MAX}, EvalCase{"x=10^400", {}, kInf},
        EvalCase{"x=10^5000", {}, DBL_MAX}, EvalCase{"x=a+b", {{'a', kInf}, {'b', -kInf}}, kNaN},
        EvalCase{"x=sin(a)", {{'a', kNaN}}, kNaN}));

// The exponent of a number is read into 16 bits, digit by digit, wrapping as it
// goes: e65536 is e0, e32768 is e-32768 (and 10^32767 is DBL_MAX, as 10^5000 is).
TEST(Evaluation, NumberExponentsWrapAt16Bits) {
  // The wrap happens before the minus sign applies. 40000 becomes 40000 - 65536 = -25536, giving
  // 0, and -65537 becomes -1, giving 0.5. In 1e-32768 the digits wrap to -32768 and the sign turns
  // that into +32768, hence DBL_MAX.
  const struct {
    const char* formula;
    double value;
  } cases[] = {
      {"x=1e32767", DBL_MAX}, {"x=1e32768", 0},       {"x=1e-32768", DBL_MAX},
      {"x=2e65536", 2},       {"x=2e65537", 20},      {"x=5e-65537", 0.5},
      {"x=3e327680", 3},      {"x=1e40000", 0},       {"x=1e+65538", 100},
      {"x=1.5e131073", 15},   {"x=1e-0", 1},
  };
  for (const auto& c : cases) {
    Parsed p;
    ASSERT_TRUE(p.Add(c.formula)) << c.formula;
    EXPECT_EQ(p.Eval(), c.value) << c.formula;
  }
}

TEST(Evaluation, NumbersScanLikeTheScanner) {
  // The fraction adds digit / 10^k, the exponent multiplies by 10^e.
  Parsed p;
  ASSERT_TRUE(p.Add("x=12.345e2"));
  // The expected value repeats the additions in digit order, since another order could round
  // differently and the comparison is exact.
  EXPECT_EQ(p.Eval(), (12.0 + 3 / 10.0 + 4 / 100.0 + 5 / 1000.0) * 100.0);
  // Where the digit scan and strtod differ: 0.1 + 0.05 is one bit above 0.15.
  Parsed q;
  ASSERT_TRUE(q.Add("x=0.15"));
  EXPECT_EQ(q.Eval(), 1 / 10.0 + 5 / 100.0);
  EXPECT_NE(q.Eval(), 0.15);
}

TEST(Evaluation, FailedOrForeignTreesGiveNaNWithinTheList) {
  Parsed p;
  EXPECT_FALSE(p.Add("x=+"));  // root index 0
  EXPECT_TRUE(std::isnan(p.Eval()));

  node nodes[kNodeCells] = {};
  value cells[kListCells] = {};
  cells[127].dValue = 7.0;
  nodes[0].wRight = 1;
  nodes[1].bInfo = 97 + 127;  // the last cell is still inside the list
  EXPECT_EQ(COMPUTE(nodes, 1, cells), 7.0);
  // Codes 97 to 224 name the 128 cells. 96 and 225 lie just outside that range, and the others are
  // neither a function, an operator nor a cell.
  for (int code : {0, 11, 33, 96, 97 + 128, 255}) {
    nodes[1].bInfo = uint8_t(code);
    EXPECT_TRUE(std::isnan(COMPUTE(nodes, 1, cells))) << code;
  }
  // The root index is one past the last node, so it has to be rejected before the node is read.
  EXPECT_TRUE(std::isnan(COMPUTE(nodes, kNodeCells, cells)));
}

}  // namespace

namespace {

// A buffer that loops back on itself ends in NaN instead of overflowing the stack,
// while the deepest tree a formula can give still evaluates whole.
TEST(Evaluation, CyclesEndInNaNAndTheDeepestParseStillEvaluates) {
  value cells[kListCells] = {};
  const struct {
    const char* what;
    // Each entry is code, left, right. In the third graph node 1 adds node 2, which negates node 1
    // again, so the loop spans two nodes.
    std::vector<node> graph;  // nodes 0.. of the buffer; the root is node 1
  } cycles[] = {
      {"log of itself", {{0, 0, 1}, {kNodeLog, 1, 0}}},
      {"pow of itself", {{0, 0, 1}, {kNodePow, 1, 0}}},
      {"sum through a sign", {{0, 0, 1}, {'+', 2, 0}, {kNodeNeg, 1, 0}}},
  };
  for (const auto& c : cycles) {
    node nodes[kNodeCells] = {};
    std::copy(c.graph.begin(), c.graph.end(), nodes);
    EXPECT_TRUE(std::isnan(COMPUTE(nodes, 1, cells))) << c.what;
  }

  // 124 or 123 signs before a letter: the longest formulas, one node per character.
  for (int signs : {kMaxFormulaLength - 3, kMaxFormulaLength - 4}) {
    Parsed p;
    ASSERT_TRUE(p.Add("x=" + std::string(size_t(signs), '-') + "a")) << signs;
    SETVALUE(p.list(), 'a', 2.0);
    EXPECT_EQ(p.Eval(), signs % 2 ? -2.0 : 2.0) << signs;
  }
}

}  // namespace
