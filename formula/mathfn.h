// The math functions of the formula language, with the program's substitute values
// for domain and range errors. Every evaluator calls these and nothing else, so
// that all of them return the same bits.
#pragma once

namespace mathfn {

double Sin(double x);   // NaN for |x| >= 2^53, infinity, NaN
double Cos(double x);   // likewise
double Tan(double x);   // likewise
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

}  // namespace mathfn
