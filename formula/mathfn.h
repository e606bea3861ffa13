// The math functions of the formula language, with the program's substitute values
// for domain and range errors. Every evaluator calls these and nothing else, so
// that all of them return the same bits.
#pragma once

namespace mathfn {

double Sin(double x);   // NaN for |x| >= 2^53, infinity, NaN
double Cos(double x);   // likewise
double Tan(double x);   // likewise
double Cot(double x);   // 1 / Tan(x): an infinity at 0
double Ln(double x);    // -DBL_MAX at 0, NaN below 0, DBL_MAX at +inf
double Log10(double x); // likewise
double Exp(double x);   // DBL_MAX from 709.7822265625, 0 from -708.39599609375 down
// x^y: 0^0 = 1, 0^negative = DBL_MAX, 0^positive = 0, negative^non-integer = NaN;
// integral exponents of magnitude below 4096 are multiplied out in long double;
// other finite results that overflow or underflow give +-DBL_MAX or 0.
double Pow(double x, double y);

// The integral power Pow multiplies out: x^n for |n| < 4096, by squaring in long
// double, rounded to double once at the end. Pow(x, n) is PowIntegral(x, n) for
// every x but 0; the compiled evaluators call it for constant exponents.
double PowIntegral(double x, long long n);

// The functions added to the first eight. NaN in gives NaN out unless stated.
double Abs(double x);
double Sqrt(double x);   // NaN below 0 (-0 gives -0), +inf at +inf
double Atan(double x);   // +-pi/2 at +-inf
double Asin(double x);   // NaN outside [-1, 1]
double Acos(double x);   // NaN outside [-1, 1]
double Sinh(double x);   // +-DBL_MAX where the value overflows (so at +-inf)
double Cosh(double x);   // DBL_MAX where the value overflows
double Tanh(double x);   // +-1 at +-inf
double Floor(double x);  // infinities stay
double Sign(double x);   // -1, 0 or 1 (0 for either zero)
double Min(double a, double b);  // NaN if either is; a when a == b
double Max(double a, double b);  // likewise
// a - b*floor(a/b), with the divisor's sign: in [0, b) for b > 0, (b, 0] for b < 0.
// NaN for b = 0 and for an infinite a or b.
double Mod(double a, double b);
// The angle of the point (x, y) in (-pi, pi]; atan2(0, 0) = 0, IEEE's rules for
// zeros of either sign and for infinities.
double Atan2(double y, double x);

}  // namespace mathfn
