#include "formula/mathfn.h"

#include <emmintrin.h>
#include <sleef.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "formula/mathfix.h"

// The transcendental kernels are SLEEF's deterministic ones without FMA (the
// "cinz" functions, 1-ulp family): the same bits from the scalar kernel and from
// its SSE2, AVX and AVX-512 forms, whatever the processor (formula/mathlanes.cpp).
// A scalar call takes the SSE2 form on one lane: x86-64 always has it, and it is
// faster than the pure C form (measured 11.7 against 18.5 ns for sin).

namespace mathfn {

using fix::kNaN;

namespace {
#define TARVOL_SCALAR(sleef)                                                         \
  inline double Kernel_##sleef(double x) {                                            \
    return _mm_cvtsd_f64(Sleef_cinz_##sleef##d2_u10sse2(_mm_set1_pd(x)));             \
  }
TARVOL_SCALAR(sin)
TARVOL_SCALAR(cos)
TARVOL_SCALAR(tan)
TARVOL_SCALAR(log)
TARVOL_SCALAR(log10)
TARVOL_SCALAR(exp)
TARVOL_SCALAR(atan)
TARVOL_SCALAR(asin)
TARVOL_SCALAR(acos)
TARVOL_SCALAR(sinh)
TARVOL_SCALAR(cosh)
TARVOL_SCALAR(tanh)
#undef TARVOL_SCALAR
inline double Kernel_pow(double x, double y) {
  return _mm_cvtsd_f64(Sleef_cinz_powd2_u10sse2(_mm_set1_pd(x), _mm_set1_pd(y)));
}
inline double Kernel_atan2(double y, double x) {
  return _mm_cvtsd_f64(Sleef_cinz_atan2d2_u10sse2(_mm_set1_pd(y), _mm_set1_pd(x)));
}
}  // namespace

// Walks the bits of n while base runs through x, x^2, x^4: for n = 5 (binary 101) the result takes
// x, then x^4. A negative n inverts the finished product.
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

double Sin(double x) { return fix::Trig(x, Kernel_sin(x)); }
double Cos(double x) { return fix::Trig(x, Kernel_cos(x)); }
double Tan(double x) { return fix::Trig(x, Kernel_tan(x)); }
double Cot(double x) { return 1.0 / Tan(x); }

double Ln(double x) { return fix::Log(x, Kernel_log(x)); }
double Log10(double x) { return fix::Log(x, Kernel_log10(x)); }
double Exp(double x) { return fix::Exp(x, Kernel_exp(x)); }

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
  const double r = Kernel_pow(x, y);
  if (std::isfinite(x) && std::isfinite(y)) {
    if (std::isinf(r)) return r > 0 ? DBL_MAX : -DBL_MAX;
  }
  return r;
}

double Abs(double x) { return std::fabs(x); }
double Sqrt(double x) { return x < 0.0 ? kNaN : std::sqrt(x); }  // IEEE: correctly rounded
double Atan(double x) { return fix::Plain(x, Kernel_atan(x)); }
double Asin(double x) { return fix::Inverse(x, Kernel_asin(x)); }
double Acos(double x) { return fix::Inverse(x, Kernel_acos(x)); }
double Sinh(double x) { return fix::Sinh(x, Kernel_sinh(x)); }
double Cosh(double x) { return fix::Cosh(x, Kernel_cosh(x)); }
double Tanh(double x) { return fix::Plain(x, Kernel_tanh(x)); }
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

double Atan2(double y, double x) { return fix::Atan2(y, x, Kernel_atan2(y, x)); }

}  // namespace mathfn
