// The derivatives of the formula language's functions, as the program computes
// them, on the program's own math (formula/mathfn.h: the same bits on every
// machine, never the C library's transcendental functions), for the table's derivative slots (formula/functions.h)
// and the forward-mode tangents (formula/tangent.h). Each takes the arguments
// (a, b) of the call; a unary one ignores b.
//
// The rules where the calculus has no plain answer:
// - A substitute value is a constant put in the place of an infinity or a
//   failure (ln 0 = -DBL_MAX, exp of 710 = DBL_MAX, 0^-1 = DBL_MAX, an overflowing
//   sinh, atan2(0, 0) = 0): its derivative is 0, the derivative of the constant
//   the program computes there. A NaN value has the derivative NaN.
// - A derivative that is infinite at a finite value (sqrt and pow(a, b) with
//   0 < b < 1 at a = 0, asin and acos at -1 and 1) is the largest double, as the
//   substitute values make an infinite value the largest double.
// - abs at 0: 0, the middle of its two slopes. sign and floor: 0 everywhere,
//   their steps included; mod(a, b) = a - b floor(a/b): 1 in a and -floor(a/b) in
//   b. min and max: the slope of the argument they return (the first one when
//   both are equal).
// - pow(a, b) with a negative base: for a whole b, b a^(b-1) in a; NaN in b (the
//   power has no value at the exponents beside it). For any other b both are NaN,
//   as the value is. With base 0: b 0^(b-1) in a (0 for b > 1, 1 for b = 1, the
//   largest double for 0 < b < 1, 0 for b <= 0 where the value is the constant 1
//   or the substitute); 0 in b.
// A tangent takes a partial only along a direction in which its argument moves,
// so a NaN partial of an argument that stays put costs nothing.
#pragma once

namespace dmath {

double DSin(double a, double);
double DCos(double a, double);
double DTan(double a, double);
double DCot(double a, double);
double DLn(double a, double);
double DLog10(double a, double);
double DExp(double a, double);
double DPowBase(double a, double b);      // d pow(a, b) / da
double DPowExponent(double a, double b);  // d pow(a, b) / db
// d a^n / da for a whole n (|n| < 4096), as the multiplied-out power gives a^n.
double DPowIntegral(double a, long long n);
double DAbs(double a, double);
double DSqrt(double a, double);
double DAtan(double a, double);
double DAsin(double a, double);
double DAcos(double a, double);
double DSinh(double a, double);
double DCosh(double a, double);
double DTanh(double a, double);
double DZero(double, double);  // floor, sign
double DMinA(double a, double b);
double DMinB(double a, double b);
double DMaxA(double a, double b);
double DMaxB(double a, double b);
double DModA(double a, double b);
double DModB(double a, double b);
double DAtan2Y(double y, double x);
double DAtan2X(double y, double x);

}  // namespace dmath
