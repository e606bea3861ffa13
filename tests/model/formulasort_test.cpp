#include "model/formulasort.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

struct SortCase {
  std::vector<std::string> in, out;
};

void PrintTo(const SortCase& c, std::ostream* os) {
  for (const std::string& f : c.in) *os << f << " ";
}

class FormulaSortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(FormulaSortTest, SortsAsTheAttractorDialogList) {
  std::vector<std::string> v = GetParam().in;
  SortFormulas(v);
  EXPECT_EQ(v, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormulaSortTest,
    ::testing::Values(
        // The Henon pair: x is coordinate 0 whatever order the formulas came in.
        SortCase{{"y=x*b", "x=y+1-a*x^2"}, {"x=y+1-a*x^2", "y=x*b"}},
        SortCase{{"z'=b+z*(x-c)", "x'=-y-z", "y'=x+a*y"}, {"x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)"}},
        // Letters compare as lower case: "_" (95) comes after "B" (66) in plain
        // bytes but before every letter once case is folded.
        SortCase{{"x=B", "x=_", "x=a"}, {"x=_", "x=a", "x=B"}},
        // Texts equal but for case: plain bytes decide, upper case first.
        SortCase{{"x=ab", "x=Ab", "x=aB"}, {"x=Ab", "x=aB", "x=ab"}},
        // A prefix sorts first; duplicates stay.
        SortCase{{"x=a+b", "x=a", "x=a"}, {"x=a", "x=a", "x=a+b"}},
        // Bytes above 127 are not letters: they sort after ASCII.
        SortCase{{"x=\xe4", "x=z"}, {"x=z", "x=\xe4"}}));

TEST(FormulaSortTest, CompareIsAnOrder) {
  EXPECT_EQ(CompareFormulas("x=a", "x=a"), 0);
  EXPECT_LT(CompareFormulas("x=A", "x=a"), 0);
  EXPECT_GT(CompareFormulas("x=a", "x=A"), 0);
  EXPECT_LT(CompareFormulas("x=a", "X=b"), 0);  // case folded before bytes decide
  EXPECT_LT(CompareFormulas("", "x"), 0);
}

}  // namespace
