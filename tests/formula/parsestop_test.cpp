/*
 * Pins down where FindParseStop says a formula stops being readable, and that its verdict agrees
 * with CHECKFORMULA. A table of short formulas fixes the stop positions, then a generated formula
 * of 127 characters fixes the length limit. CHECKFORMULA gets a writable copy, so the original
 * text stays as it was.
 */
#include "formula/parsestop.h"

#include <gtest/gtest.h>

#include <string>

#include "formula/formel.h"

namespace {

struct StopCase {
  const char* what;
  std::string text;
  bool valid;
  // Counted from zero; a valid text stops at its end, so "x'=-y-z" gives 7, while "x=sinc(a)"
  // gives 5, the c where "(" had to follow sin.
  int position;  // in the text without blanks
};

// x=a+a+...+a, of an odd length.
std::string LongFormula(size_t length) {
  // Three characters growing by two reach 127 exactly; an even length would come out one longer.
  std::string f = "x=a";
  while (f.size() < length) f += "+a";
  return f;
}

TEST(ParseStopTest, StopsWhereTheGrammarFails) {
  const StopCase cases[] = {
      {"whole formula", "x=y+1-a*x^2", true, 11},
      {"flow", "x'=-y-z", true, 7},
      {"operator where an operand belongs", "x=a**b", false, 4},
      {"blanks do not count", "x = a * * b", false, 4},
      {"upper-case variable", "X=a", false, 0},
      {"two letters on the left", "xy=a", false, 1},
      {"no equals sign", "x:=a", false, 1},
      {"nothing after the variable", "x", false, 1},
      {"nothing after the apostrophe", "x'", false, 2},
      {"nothing after the equals sign", "x=", false, 2},
      {"unclosed parenthesis", "x=(a", false, 4},
      {"stray parenthesis", "x=a)", false, 3},
      {"unknown function", "x=sinc(a)", false, 5},
      {"a longer name than the one that matches", "x=sinh2(a)", false, 6},
      {"pow needs two arguments", "x=pow(a)", false, 7},
      {"two letters read as a name", "x=a b", false, 2},
      {"a tab is no blank", "x=a\tb", false, 3},
      {"empty", "", false, 0},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ParseStop r = FindParseStop(c.text.c_str());
    EXPECT_EQ(r.valid, c.valid);
    EXPECT_FALSE(r.tooLong);
    EXPECT_EQ(r.position, c.position);
    // The same verdict as the program's check.
    std::string copy = c.text;
    EXPECT_EQ(CHECKFORMULA(copy.data()) != 0, r.valid);
  }
}

TEST(ParseStopTest, LengthLimitCountsWithoutBlanks) {
  const std::string longest = LongFormula(127);
  ASSERT_EQ(longest.size(), 127u);
  EXPECT_TRUE(FindParseStop(longest.c_str()).valid);
  EXPECT_TRUE(FindParseStop((longest + "     ").c_str()).valid);

  // The 128th character, at index 127, also leaves an operand missing, so only tooLong shows that
  // length was the reason.
  const ParseStop r = FindParseStop((longest + "+").c_str());
  EXPECT_FALSE(r.valid);
  EXPECT_TRUE(r.tooLong);
  EXPECT_EQ(r.position, 127);
  std::string copy = longest + "+";
  EXPECT_EQ(CHECKFORMULA(copy.data()), 0);
}

}  // namespace
