/*
 * Pins down where the mathfn functions part from the C library: trigonometry gives NaN from 2^53
 * on, logarithms and exp stop at DBL_MAX instead of infinity, and small whole exponents are
 * multiplied out. Several limits are tried on the limit itself and on the neighbouring double from
 * std::nextafter, so a shifted bound or a swapped comparison fails.
 */
#include "formula/mathfn.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

const double kInf = HUGE_VAL;

// EXPECT_EQ cannot match NaN, hence the separate branch. It takes 0.0 and -0.0 as equal, so the
// sign of a zero result is not checked.
void ExpectSame(double expected, double got, const char* what) {
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(got)) << what << " gave " << got;
  else
    EXPECT_EQ(got, expected) << what;
}

TEST(MathFunctions, TrigonometryGivesUpAt2To53) {
  // This is 2^53, refused with either sign; the double just below it, 9007199254740991, is still
  // computed.
  const double limit = 9007199254740992.0;
  const double below = std::nextafter(limit, 0.0);
  for (auto f : {mathfn::Sin, mathfn::Cos, mathfn::Tan}) {
    EXPECT_TRUE(std::isnan(f(limit)));
    EXPECT_TRUE(std::isnan(f(-limit)));
    EXPECT_TRUE(std::isnan(f(kInf)));
    EXPECT_TRUE(std::isnan(f(std::nan(""))));
    EXPECT_FALSE(std::isnan(f(below)));
  }
  EXPECT_EQ(mathfn::Sin(0.5), std::sin(0.5));
  // M_PI / 2 is rounded and lies slightly off the pole.
  EXPECT_TRUE(std::isfinite(mathfn::Tan(M_PI / 2)));  // large, finite
}

TEST(MathFunctions, Logarithms) {
  for (auto f : {mathfn::Ln, mathfn::Log10}) {
    EXPECT_EQ(f(0.0), -DBL_MAX);
    // Negative zero compares equal to zero, so it belongs to this case and not to the negative
    // arguments, which give NaN.
    EXPECT_EQ(f(-0.0), -DBL_MAX);
    EXPECT_TRUE(std::isnan(f(-1e-300)));
    EXPECT_TRUE(std::isnan(f(-kInf)));
    EXPECT_EQ(f(kInf), DBL_MAX);
    EXPECT_TRUE(std::isnan(f(std::nan(""))));
  }
  EXPECT_EQ(mathfn::Ln(M_E), std::log(M_E));
  EXPECT_EQ(mathfn::Log10(1000.0), 3.0);
}

TEST(MathFunctions, ExpLimits) {
  // Both bounds belong to the capped side: this argument already gives DBL_MAX, and
  // -708.39599609375 already gives 0, while their neighbours towards zero are still computed.
  EXPECT_EQ(mathfn::Exp(709.7822265625), DBL_MAX);
  EXPECT_EQ(mathfn::Exp(std::nextafter(709.7822265625, 0.0)),
            std::exp(std::nextafter(709.7822265625, 0.0)));
  EXPECT_EQ(mathfn::Exp(kInf), DBL_MAX);
  EXPECT_EQ(mathfn::Exp(-708.39599609375), 0.0);
  EXPECT_GT(mathfn::Exp(std::nextafter(-708.39599609375, 0.0)), 0.0);
  EXPECT_EQ(mathfn::Exp(-kInf), 0.0);
  EXPECT_TRUE(std::isnan(mathfn::Exp(std::nan(""))));
}

TEST(MathFunctions, PowSpecialCases) {
  const double nan = std::nan("");
  // Exponent 0 gives 1 even for a NaN base, and zero to a negative power gives DBL_MAX. 10^400 is
  // multiplied out and becomes infinity as a double, whereas 5000 is past the 4096 rule and its
  // overflow is capped at DBL_MAX. With a negative base an odd exponent keeps the sign, and a
  // fraction such as 1/3 gives NaN.
  const struct { double x, y, expected; } cases[] = {
      {0.0, 0.0, 1.0},        {0.0, -2.0, DBL_MAX},   {0.0, -0.5, DBL_MAX},
      {0.0, 3.0, 0.0},        {-0.0, 0.5, 0.0},       {-8.0, 1.0 / 3, nan},
      {-2.0, 3.0, -8.0},      {-2.0, -1.0, -0.5},     {2.0, 10.0, 1024.0},
      {10.0, 400.0, kInf},    {-10.0, 401.0, -kInf},  {10.0, -400.0, 0.0},
      {10.0, 5000.0, DBL_MAX}, {-10.0, 5001.0, -DBL_MAX}, {10.0, -5000.0, 0.0},
      {2.0, 0.5, std::sqrt(2.0)}, {nan, 0.0, 1.0},   {1.5, nan, nan},
  };
  for (const auto& c : cases) {
    char what[64];
    std::snprintf(what, sizeof what, "pow(%g, %g)", c.x, c.y);
    ExpectSame(c.expected, mathfn::Pow(c.x, c.y), what);
  }
}

TEST(MathFunctions, IntegralPowersAreMultipliedOutExactly) {
  // 3^40 is not exact in a double; in long double it is, so the only rounding is
  // the final one to double.
  long double exact = 1;
  // 3^40 is 12157665459056928801, which takes 64 bits; a double holds 53.
  for (int i = 0; i < 40; ++i) exact *= 3;
  EXPECT_EQ(mathfn::Pow(3.0, 40.0), static_cast<double>(exact));
  EXPECT_TRUE(std::isfinite(mathfn::Pow(1.0000001, 4096.0)));
}

// Both sides of the 4096 rule, with cases where the two ways round differently
// (measured): below it the power is multiplied out, from it on std::pow computes it.
TEST(MathFunctions, ExponentsFrom4096OnGoToStdPow) {
  EXPECT_EQ(mathfn::Pow(0.9, 4095.0), mathfn::PowIntegral(0.9, 4095));
  // Shows that this base tells the two ways apart; if both rounded alike, the line above would
  // pass whichever way was taken.
  EXPECT_NE(mathfn::Pow(0.9, 4095.0), std::pow(0.9, 4095.0));
  EXPECT_EQ(mathfn::Pow(0.99, 4096.0), std::pow(0.99, 4096.0));
  EXPECT_NE(mathfn::Pow(0.99, 4096.0), mathfn::PowIntegral(0.99, 4096));
}

}  // namespace
