/*
 * Gives the slope of each formula function at a point, built on the mathfn values so that it
 * agrees with the value computed beside it. Where a function has edges, the rule sorts out NaN,
 * domain limits and substitute values before it applies the calculus formula. DPowBase hands
 * moderate whole exponents to DPowIntegral, and both it and DPowExponent ask Overflowed whether
 * the value is a substitute. No state is kept between calls.
 */
#include "formula/derivatives.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "formula/mathfn.h"

namespace dmath {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Whether pow(a, b) of finite a and b is the substitute for an overflow: the
// program's own power (never the C library's, whose bits may differ) gave the
// largest double.
bool Overflowed(double a, double b) {
  return std::isfinite(a) && std::isfinite(b) && std::fabs(mathfn::Pow(a, b)) == DBL_MAX;
}

// The slope of ln or log where the program's value is not a substitute.
double LogSlope(double a, double scale) {
  if (std::isnan(a) || a < 0.0) return kNaN;
  if (a == 0.0 || std::isinf(a)) return 0.0;  // -DBL_MAX and DBL_MAX stand there
  return 1.0 / (a * scale);
}

}  // namespace

double DSin(double a, double) { return mathfn::Cos(a); }
double DCos(double a, double) { return -mathfn::Sin(a); }
double DTan(double a, double) {
  const double t = mathfn::Tan(a);
  return 1.0 + t * t;
}
double DCot(double a, double) {
  const double c = mathfn::Cot(a);
  return -(1.0 + c * c);
}
double DLn(double a, double) { return LogSlope(a, 1.0); }
double DLog10(double a, double) { return LogSlope(a, 2.302585092994045684); }
double DExp(double a, double) {
  // Both bounds belong to the flat parts. A NaN fails both comparisons and goes on to Exp; between
  // the bounds exp is its own slope.
  if (a >= 709.7822265625 || a <= -708.39599609375) return 0.0;  // the substitutes
  return mathfn::Exp(a);
}

double DPowIntegral(double a, long long n) {
  // Zero is answered first because n - 1 can be a negative exponent: n = 0 would ask for 0^-1.
  // Elsewhere a = 2, n = 3 gives 3 * 2^2 = 12.
  if (a == 0.0) return n == 1 ? 1.0 : 0.0;  // 0^n: 0, 1, or the substitute for n < 0
  return double(n) * mathfn::PowIntegral(a, n - 1);
}

double DPowBase(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return kNaN;
  // trunc leaves an infinity unchanged, so without the isfinite test an infinite b would count as
  // whole.
  const bool integral = std::isfinite(b) && b == std::trunc(b);
  if (a == 0.0) {
    if (b > 1.0 || b <= 0.0) return 0.0;
    return b == 1.0 ? 1.0 : DBL_MAX;
  }
  if (a < 0.0 && !integral) return kNaN;
  // The bound is tested before the cast, which keeps b within long long. Larger whole exponents
  // and fractional ones go on to the general power.
  if (integral && std::fabs(b) < 4096.0) return DPowIntegral(a, static_cast<long long>(b));
  if (Overflowed(a, b)) return 0.0;  // the substitute
  return b * mathfn::Pow(a, b - 1.0);
}

double DPowExponent(double a, double b) {
  if (std::isnan(a) || std::isnan(b) || a < 0.0) return kNaN;
  // Must come before the product below: with b = 0 the power is 1 and Ln(0) is -DBL_MAX, which
  // would come out as the slope.
  if (a == 0.0) return 0.0;
  if (Overflowed(a, b)) return 0.0;
  // ln of infinity is infinite here, not Ln's substitute: the power's own slope.
  return mathfn::Pow(a, b) * (std::isinf(a) ? a : mathfn::Ln(a));
}

double DAbs(double a, double) {
  if (std::isnan(a)) return kNaN;
  return a > 0.0 ? 1.0 : a < 0.0 ? -1.0 : 0.0;
}
double DSqrt(double a, double) {
  if (std::isnan(a) || a < 0.0) return kNaN;
  if (a == 0.0) return DBL_MAX;
  return std::isinf(a) ? 0.0 : 0.5 / std::sqrt(a);
}
double DAtan(double a, double) { return 1.0 / (1.0 + a * a); }
double DAsin(double a, double) {
  const double m = std::fabs(a);
  // Negated so that NaN, which fails the comparison, is caught too.
  if (!(m <= 1.0)) return kNaN;
  return m == 1.0 ? DBL_MAX : 1.0 / std::sqrt(1.0 - a * a);
}
double DAcos(double a, double) { return -DAsin(a, 0.0); }
double DSinh(double a, double) {
  return std::fabs(mathfn::Sinh(a)) == DBL_MAX ? 0.0 : mathfn::Cosh(a);
}
double DCosh(double a, double) { return mathfn::Cosh(a) == DBL_MAX ? 0.0 : mathfn::Sinh(a); }
double DTanh(double a, double) {
  const double t = mathfn::Tanh(a);
  return 1.0 - t * t;
}
double DZero(double a, double) { return std::isnan(a) ? kNaN : 0.0; }

double DMinA(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return kNaN;
  return b < a ? 0.0 : 1.0;
}
double DMinB(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return kNaN;
  return b < a ? 1.0 : 0.0;
}
double DMaxA(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return kNaN;
  return b > a ? 0.0 : 1.0;
}
double DMaxB(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return kNaN;
  return b > a ? 1.0 : 0.0;
}

double DModA(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || b == 0.0) return kNaN;
  return 1.0;
}
double DModB(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || b == 0.0) return kNaN;
  // With a = 7 and b = 3 the quotient floors to 2, so the slope is -2; with a = -1 it floors to -1
  // and the slope is 1.
  return -std::floor(a / b);
}

double DAtan2Y(double y, double x) {
  if (std::isnan(y) || std::isnan(x)) return kNaN;
  if ((y == 0.0 && x == 0.0) || std::isinf(y) || std::isinf(x)) return 0.0;
  return x / (x * x + y * y);
}
double DAtan2X(double y, double x) {
  if (std::isnan(y) || std::isnan(x)) return kNaN;
  if ((y == 0.0 && x == 0.0) || std::isinf(y) || std::isinf(x)) return 0.0;
  return -y / (x * x + y * y);
}

}  // namespace dmath
