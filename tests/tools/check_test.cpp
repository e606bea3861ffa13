// check: a verdict per formula, with the reason and the place of a refusal.

#include "tools/cli_fixture.h"

namespace {

using namespace cli;

TEST_F(CliTest, CheckPrintsAVerdictPerFormula) {
  Result r = Run({"check", "x=y+1-a*x^2", "x'=-y-z"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "ok: x=y+1-a*x^2\nok: x'=-y-z\n");
  EXPECT_EQ(r.err, "");
  // Refusals go to stderr with the reason and a caret under the character where
  // parsing stopped, counted in the text as given; stdout keeps the "ok:" lines.
  r = Run({"check", "x=sin(x)", "x = a * * b", "X=a", "", "x=(a", "x=a\x01" "b",
           "x=" + std::string(126, 'a')});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "ok: x=sin(x)\n");
  EXPECT_EQ(r.err,
            "tarvol-cli: not a formula: unexpected '*' at character 9\n"
            "  x = a * * b\n"
            "          ^\n"
            "tarvol-cli: not a formula: unexpected 'X' at character 1\n"
            "  X=a\n"
            "  ^\n"
            "tarvol-cli: not a formula: empty\n"
            "  \n"
            "  ^\n"
            "tarvol-cli: not a formula: unexpected end of the formula\n"
            "  x=(a\n"
            "      ^\n"
            "tarvol-cli: not a formula: unexpected '\\x01' at character 4\n"
            "  x=a\\x01b\n"
            "     ^\n"
            "tarvol-cli: not a formula: longer than 127 characters\n"
            "  x=" + std::string(126, 'a') + "\n"
            "  " + std::string(127, ' ') + "^\n");
  // A word before "(" that is no function is named as one, with the functions there are.
  r = Run({"check", "x=cbrt(x)", "x = a + sinc (x)"});
  EXPECT_EQ(r.code, 1);
  const std::string functions =
      "sin, cos, tan, cot, exp, pow, log, ln, abs, sqrt, atan, asin, acos, sinh, cosh, tanh, "
      "floor, sign, min, max, mod, atan2";
  EXPECT_EQ(r.err,
            "tarvol-cli: not a formula: unknown function 'cbrt' at character 3 (the functions "
            "are " + functions + ")\n"
            "  x=cbrt(x)\n"
            "    ^\n"
            "tarvol-cli: not a formula: unknown function 'sinc' at character 9 (the functions "
            "are " + functions + ")\n"
            "  x = a + sinc (x)\n"
            "             ^\n");
  r = Run({"check"});
  EXPECT_EQ(r.code, 2);
}

}  // namespace
