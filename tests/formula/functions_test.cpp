// The function table: the codes trees store, the grammar of calls, the values at
// the edges of the domains, and the help that lists them.
#include "formula/functions.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "formula/formel.h"
#include "formula/mathfn.h"
#include "formula/parsestop.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = HUGE_VAL;

// The codes are stored in every parse tree the program builds: never renumbered.
TEST(FunctionTable, NodeCodesAndArities) {
  const struct { const char* name; int code, arity; } kRows[] = {
      {"sin", 1, 1},    {"cos", 2, 1},    {"tan", 3, 1},    {"cot", 4, 1},
      {"exp", 6, 1},    {"pow", 7, 2},    {"log", 10, 1},   {"ln", 5, 1},
      {"abs", 11, 1},   {"sqrt", 12, 1},  {"atan", 13, 1},  {"asin", 14, 1},
      {"acos", 15, 1},  {"sinh", 16, 1},  {"cosh", 17, 1},  {"tanh", 18, 1},
      {"floor", 19, 1}, {"sign", 20, 1},  {"min", 21, 2},   {"max", 22, 2},
      {"mod", 23, 2},   {"atan2", 24, 2},
  };
  const auto& table = fn::Functions();
  ASSERT_EQ(table.size(), std::size(kRows));
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(kRows[i].name);
    EXPECT_STREQ(table[i].name, kRows[i].name);
    EXPECT_EQ(table[i].code, kRows[i].code);
    EXPECT_EQ(table[i].arity, kRows[i].arity);
    EXPECT_EQ(fn::ByCode(table[i].code), &table[i]);
    // One evaluation and one lane form, by arity.
    EXPECT_EQ(table[i].unary != nullptr, kRows[i].arity == 1);
    EXPECT_EQ(table[i].binary != nullptr, kRows[i].arity == 2);
    EXPECT_EQ(table[i].lanesUnary != nullptr, kRows[i].arity == 1);
    EXPECT_EQ(table[i].lanesBinary != nullptr, kRows[i].arity == 2);
  }
  // Signs, operators, letters and numbers are no functions.
  for (int code : {0, 8, 9, int('+'), int('-'), int('*'), int('/'), int('^'), int('a'), int('z'), 123, 222})
    EXPECT_EQ(fn::ByCode(uint8_t(code)), nullptr) << code;
  EXPECT_EQ(FunctionNames().size(), table.size());
}

// The grammar of the first eight functions, as the parser knew it before the table
// grew: a name is matched by its first three characters (sin cos tan cot exp pow
// log), then by two (ln), and must be followed by "(".
bool OldCallStartsAt(const std::string& text) {
  for (const char* name : {"sin", "cos", "tan", "cot", "exp", "pow", "log", "ln"})
    if (text.rfind(name, 0) == 0) return text.size() > std::strlen(name) && text[std::strlen(name)] == '(';
  return false;
}

// No formula that parsed before the functions were added changes its meaning:
// an added name could only be read where the old parser failed. Its first two
// characters are letters (so it is no name and no number), and no old call
// starts where it does, so the old parser refused every text that calls it.
TEST(FunctionTable, AddedNamesWereSyntaxErrors) {
  for (const fn::Function& f : fn::Functions()) {
    if (f.code <= kNodeLog) continue;
    SCOPED_TRACE(f.name);
    const std::string call = std::string(f.name) + "(";
    ASSERT_GE(std::strlen(f.name), 2u);
    EXPECT_TRUE(f.name[0] >= 'a' && f.name[0] <= 'z' && f.name[1] >= 'a' && f.name[1] <= 'z');
    EXPECT_NE(f.name[0], 'e');  // "e5" is a number
    EXPECT_FALSE(OldCallStartsAt(call));
  }
}

// Random formulas of the old grammar parse into trees of old codes only.
TEST(FunctionTable, OldFormulasKeepTheirTrees) {
  std::mt19937_64 g(7);
  const char* kOld[] = {"sin", "cos", "tan", "cot", "exp", "log", "ln"};
  const std::vector<std::string> kOperands = {"a", "x", "2", "0.5", "y"};
  for (int round = 0; round < 400; ++round) {
    std::string e = kOperands[g() % kOperands.size()];
    for (int k = 0; k < 6; ++k) {
      switch (g() % 5) {
        case 0: e = std::string(kOld[g() % 7]) + "(" + e + ")"; break;
        case 1: e = "pow(" + e + "," + kOperands[g() % kOperands.size()] + ")"; break;
        case 2: e = e + "*" + kOperands[g() % kOperands.size()]; break;
        case 3: e = "-" + e; break;
        default: e = "(" + e + ")^" + kOperands[g() % kOperands.size()]; break;
      }
    }
    std::string text = "x=" + e;
    if (text.size() > size_t(kMaxFormulaLength)) continue;
    HVARCONSTLIST list = CREATEVARCONSTLIST();
    HNODEBUFFER buffer = CREATENODEBUFFER();
    ASSERT_NE(MAKETREE(text.data(), list, buffer), 0) << text;
    for (int i = 1; i < kNodeCells; ++i) {
      const uint8_t c = NodeCells(buffer)[i].bInfo;
      EXPECT_TRUE(c <= kNodeLog || c >= 42) << text << " node " << i << " code " << int(c);
    }
    DELETENODEBUFFER(buffer);
    DELETEVARCONSTLIST(list);
  }
}

TEST(FunctionTable, CallsParseByArity) {
  const struct { const char* text; bool valid; int code; } kCases[] = {
      {"x=abs(x)", true, fn::kNodeAbs},       {"x=sqrt(a*a+b*b)", true, fn::kNodeSqrt},
      {"x=sinh(x)", true, fn::kNodeSinh},     {"x=sin h(x)", true, fn::kNodeSinh},
      {"x=sign(x)", true, fn::kNodeSign},     {"x=floor (x)", true, fn::kNodeFloor},
      {"x=atan2(y,x)", true, fn::kNodeAtan2}, {"x=atan(y)", true, fn::kNodeAtan},
      {"x=min((a),-b)", true, fn::kNodeMin},  {"x=max(min(a,b),c)", true, fn::kNodeMax},
      {"x=mod(x+1,2)", true, fn::kNodeMod},   {"x=min(a)", false, 0},
      {"x=abs(a,b)", false, 0},               {"x=mod(a,b,c)", false, 0},
      {"x=atan2(x)", false, 0},               {"x=Abs(x)", false, 0},
      {"x=abs x", false, 0},                  {"x=sinhx", false, 0},
      {"x=sqrt()", false, 0},                 {"x=floorx(x)", false, 0},
      {"x=ab", false, 0},                     {"x=sin x", false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    HVARCONSTLIST list = CREATEVARCONSTLIST();
    HNODEBUFFER buffer = CREATENODEBUFFER();
    EXPECT_EQ(MAKETREE(text.data(), list, buffer) != 0, c.valid);
    if (c.valid) {
      const node* n = NodeCells(buffer);
      EXPECT_EQ(n[n[0].wRight].bInfo, c.code);
    }
    std::string copy = c.text;
    EXPECT_EQ(CHECKFORMULA(copy.data()) != 0, c.valid);
    DELETENODEBUFFER(buffer);
    DELETEVARCONSTLIST(list);
  }
}

// The values at the edges of each added function's domain, through COMPUTE.
TEST(FunctionTable, EdgesOfTheDomains) {
  const double pi = 3.141592653589793;
  const struct { const char* name; double a, b, expected; } kCases[] = {
      {"abs", -0.0, 0, 0.0},        {"abs", -kInf, 0, kInf},       {"abs", kNaN, 0, kNaN},
      {"sqrt", -1e-300, 0, kNaN},   {"sqrt", -kInf, 0, kNaN},      {"sqrt", 4, 0, 2},
      {"sqrt", kInf, 0, kInf},      {"sqrt", 0, 0, 0},
      {"asin", 1.0000000000000002, 0, kNaN}, {"asin", -1.0000000000000002, 0, kNaN},
      {"asin", 1, 0, pi / 2},       {"asin", kInf, 0, kNaN},
      {"acos", -1, 0, pi},          {"acos", 2, 0, kNaN},          {"acos", 1, 0, 0},
      {"atan", kInf, 0, pi / 2},    {"atan", -kInf, 0, -pi / 2},
      {"sinh", 711, 0, DBL_MAX},    {"sinh", -711, 0, -DBL_MAX},   {"sinh", kInf, 0, DBL_MAX},
      {"cosh", -711, 0, DBL_MAX},   {"cosh", kInf, 0, DBL_MAX},    {"cosh", 0, 0, 1},
      {"tanh", kInf, 0, 1},         {"tanh", -kInf, 0, -1},        {"tanh", 0, 0, 0},
      {"floor", -0.5, 0, -1},       {"floor", kInf, 0, kInf},      {"floor", 2, 0, 2},
      {"sign", -3, 0, -1},          {"sign", 1e-320, 0, 1},        {"sign", -0.0, 0, 0},
      {"sign", kNaN, 0, kNaN},      {"sign", -kInf, 0, -1},
      {"min", 1, 2, 1},             {"min", kNaN, 2, kNaN},        {"min", 2, kNaN, kNaN},
      {"max", 1, 2, 2},             {"max", kNaN, 2, kNaN},        {"max", -kInf, kInf, kInf},
      {"mod", 5.5, 2, 1.5},         {"mod", -0.5, 2, 1.5},         {"mod", 0.5, -2, -1.5},
      {"mod", 3, 0, kNaN},          {"mod", kInf, 2, kNaN},        {"mod", 1, kInf, kNaN},
      {"mod", -1e-20, 1, 0},        {"mod", 4, 2, 0},              {"mod", -4, 2, 0},
      {"atan2", 0, 0, 0},           {"atan2", 1, 0, pi / 2},       {"atan2", 0, -1, pi},
      {"atan2", -1, 0, -pi / 2},    {"atan2", kNaN, 1, kNaN},
  };
  for (const auto& c : kCases) {
    const fn::Function* f = fn::MatchName(c.name);
    ASSERT_NE(f, nullptr) << c.name;
    ASSERT_STREQ(f->name, c.name);
    // As a formula: the letters a and b carry the arguments.
    std::string text = std::string("x=") + c.name + (f->arity == 2 ? "(a,b)" : "(a)");
    HVARCONSTLIST list = CREATEVARCONSTLIST();
    HNODEBUFFER buffer = CREATENODEBUFFER();
    ASSERT_NE(MAKETREE(text.data(), list, buffer), 0);
    SETVALUE(list, 'a', c.a);
    SETVALUE(list, 'b', c.b);
    const double got = COMPUTE(NodeCells(buffer), NodeCells(buffer)[0].wRight, VarConstCells(list));
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(got)) << text << " a=" << c.a << " b=" << c.b << " gave " << got;
    else
      EXPECT_EQ(got, c.expected) << text << " a=" << c.a << " b=" << c.b;
    if (!std::isnan(c.expected) && c.expected == 0) {
      EXPECT_FALSE(std::signbit(got)) << text;
    }
    DELETENODEBUFFER(buffer);
    DELETEVARCONSTLIST(list);
  }
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The help page and the command line's help list every function with its values
// at the edges; the messages of the check list every name.
TEST(FunctionTable, HelpListsEveryFunction) {
  const std::string page = ReadText(std::string(TARVOL_FIXTURES) + "/../../docs/help/index.html");
  ASSERT_FALSE(page.empty());
  const std::string help = fn::HelpText();
  for (const fn::Function& f : fn::Functions()) {
    SCOPED_TRACE(f.name);
    const std::string call = std::string(f.name) + (f.arity == 2 ? "(a,b)" : "(a)");
    EXPECT_NE(page.find("<tt>" + call + "</tt>"), std::string::npos);
    EXPECT_NE(help.find("  " + call + " "), std::string::npos);
    if (*f.edges) {
      EXPECT_NE(help.find(f.edges), std::string::npos);
      std::string escaped;
      for (const char* p = f.edges; *p; ++p)
        escaped += *p == '<' ? "&lt;" : *p == '>' ? "&gt;" : *p == '&' ? "&amp;" : std::string(1, *p);
      EXPECT_NE(page.find(escaped), std::string::npos);
    }
  }
}

}  // namespace
