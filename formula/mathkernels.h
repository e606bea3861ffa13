// The lane kernels over 16 lanes, one set per instruction set, each set in a file
// of its own built for that set (sleef.h declares a set only there): SLEEF's
// vector kernel, then the rule of the substitute values (mathfix.h) in the same
// vector set. Internal to formula/.
#pragma once

// name, SLEEF's name, rule
#define TARVOL_LANE_KERNELS(X)                                                        \
  X(Sin, sin, Trig) X(Cos, cos, Trig) X(Tan, tan, Trig) X(Ln, log, Log)               \
  X(Log10, log10, Log) X(Exp, exp, Exp) X(Atan, atan, Plain) X(Asin, asin, Inverse)   \
  X(Acos, acos, Inverse) X(Sinh, sinh, Sinh) X(Cosh, cosh, Cosh) X(Tanh, tanh, Plain)

namespace mathfn::kernels {

#define TARVOL_DECLARE(name, sleef, rule)           \
  void name##Sse2(const double* a, double* d);      \
  void name##Avx(const double* a, double* d);       \
  void name##Avx512(const double* a, double* d);
TARVOL_LANE_KERNELS(TARVOL_DECLARE)
#undef TARVOL_DECLARE

void Atan2Sse2(const double* y, const double* x, double* d);
void Atan2Avx(const double* y, const double* x, double* d);
void Atan2Avx512(const double* y, const double* x, double* d);

}  // namespace mathfn::kernels
