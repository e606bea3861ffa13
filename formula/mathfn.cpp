#include "formula/mathfn.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace mathfn {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTrigLimit = 9007199254740992.0;  // 2^53: no precision left for a period

bool TrigOutOfRange(double x) { return !(std::fabs(x) < kTrigLimit); }  // also inf, NaN

double LogSubstitute(double x, double (*f)(double)) {
  if (x == 0.0) return -DBL_MAX;
  if (x < 0.0) return kNaN;
  if (std::isinf(x)) return DBL_MAX;
  return f(x);
}

}  // namespace

double PowIntegral(double x, long long n) {
  const bool negative = n < 0;
  if (negative) n = -n;
  long double base = x, result = 1.0L;
  while (n) {
    if (n & 1) result *= base;
    base *= base;
    n >>= 1;
  }
  if (negative) result = 1.0L / result;
  return static_cast<double>(result);  // too large for a double: an infinity
}

double Sin(double x) { return TrigOutOfRange(x) ? kNaN : std::sin(x); }
double Cos(double x) { return TrigOutOfRange(x) ? kNaN : std::cos(x); }
double Tan(double x) { return TrigOutOfRange(x) ? kNaN : std::tan(x); }
double Cot(double x) { return 1.0 / Tan(x); }

double Ln(double x) { return LogSubstitute(x, [](double v) { return std::log(v); }); }
double Log10(double x) { return LogSubstitute(x, [](double v) { return std::log10(v); }); }

double Exp(double x) {
  if (x >= 709.7822265625) return DBL_MAX;
  if (x <= -708.39599609375) return 0.0;
  return std::exp(x);  // NaN stays NaN
}

double Pow(double x, double y) {
  if (x == 0.0) {
    if (y == 0.0) return 1.0;
    if (y < 0.0) return DBL_MAX;
    if (y > 0.0) return 0.0;
    return kNaN;  // exponent NaN
  }
  const bool integral = std::isfinite(y) && y == std::trunc(y);
  if (x < 0.0 && !integral && !std::isnan(x)) return kNaN;
  if (integral && std::fabs(y) < 4096.0) return PowIntegral(x, static_cast<long long>(y));
  const double r = std::pow(x, y);
  if (std::isfinite(x) && std::isfinite(y)) {
    if (std::isinf(r)) return r > 0 ? DBL_MAX : -DBL_MAX;
  }
  return r;
}

double Abs(double x) { return std::fabs(x); }
double Sqrt(double x) { return x < 0.0 ? kNaN : std::sqrt(x); }
double Atan(double x) { return std::atan(x); }
double Asin(double x) { return std::fabs(x) <= 1.0 ? std::asin(x) : kNaN; }
double Acos(double x) { return std::fabs(x) <= 1.0 ? std::acos(x) : kNaN; }

double Sinh(double x) {
  const double r = std::sinh(x);
  if (std::isinf(r)) return r > 0 ? DBL_MAX : -DBL_MAX;
  return r;
}

double Cosh(double x) {
  const double r = std::cosh(x);
  return std::isinf(r) ? DBL_MAX : r;
}

double Tanh(double x) { return std::tanh(x); }
double Floor(double x) { return std::floor(x); }

double Sign(double x) {
  if (x > 0.0) return 1.0;
  if (x < 0.0) return -1.0;
  return x == 0.0 ? 0.0 : kNaN;
}

double Min(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return kNaN;
  return b < a ? b : a;
}

double Max(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return kNaN;
  return b > a ? b : a;
}

double Mod(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || b == 0.0) return kNaN;
  double r = std::fmod(a, b);  // exact, with the dividend's sign
  if (r == 0.0) return 0.0;
  if ((r < 0.0) != (b < 0.0)) {
    r += b;
    // A remainder too small to show beside b rounds to b itself: the range is open there.
    if (r == b) return 0.0;
  }
  return r;
}

double Atan2(double y, double x) {
  if (y == 0.0 && x == 0.0) return 0.0;
  return std::atan2(y, x);
}

}  // namespace mathfn
