// The math functions of the formula language, with the program's substitute values
// for domain and range errors. Every evaluator calls these and nothing else, so
// that all of them return the same bits. The transcendental ones are within 1 ulp
// of the exact value and give the same bits on every x86-64 processor, with or
// without FMA, in every lane width (docs/NUMBERS.md).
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
double Sinh(double x);   // +-DBL_MAX from |x| >= 709.7822265625 (exp's limit), so at +-inf
double Cosh(double x);   // DBL_MAX from |x| >= 709.7822265625
double Tanh(double x);   // +-1 at +-inf
double Floor(double x);  // infinities stay
double Sign(double x);   // -1, 0 or 1 (0 for either zero)
double Min(double a, double b);  // NaN if either is; a when a == b
double Max(double a, double b);  // likewise
// a - b*floor(a/b), with the divisor's sign: in [0, b) for b > 0, (b, 0] for b < 0.
// NaN for b = 0 and for an infinite a or b.
double Mod(double a, double b);
// The angle of the point (x, y) in [-pi, pi]; 0 when both are zeros of any sign,
// IEEE's rules for a signed zero beside a nonzero and for infinities.
double Atan2(double y, double x);

// Lane forms: 16 values at once, d[l] = F(a[l]) bit for bit, through vector
// kernels of the instruction set formula/isa.h allows.
void SinLanes(const double* a, double* d);
void CosLanes(const double* a, double* d);
void TanLanes(const double* a, double* d);
void CotLanes(const double* a, double* d);
void LnLanes(const double* a, double* d);
void Log10Lanes(const double* a, double* d);
void ExpLanes(const double* a, double* d);
void AtanLanes(const double* a, double* d);
void AsinLanes(const double* a, double* d);
void AcosLanes(const double* a, double* d);
void SinhLanes(const double* a, double* d);
void CoshLanes(const double* a, double* d);
void TanhLanes(const double* a, double* d);
void Atan2Lanes(const double* y, const double* x, double* d);

}  // namespace mathfn
