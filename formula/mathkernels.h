// SLEEF's vector kernels over 16 lanes, one set per instruction set, each set in a
// file of its own built for that set (sleef.h declares a set only there). Raw
// results: the substitute values come after (mathlanes.cpp). Internal to formula/.
#pragma once

#define TARVOL_LANE_KERNELS(X) \
  X(Sin, sin) X(Cos, cos) X(Tan, tan) X(Ln, log) X(Log10, log10) X(Exp, exp) X(Atan, atan) \
  X(Asin, asin) X(Acos, acos) X(Sinh, sinh) X(Cosh, cosh) X(Tanh, tanh)

namespace mathfn::kernels {

#define TARVOL_DECLARE(name, sleef)                 \
  void name##Sse2(const double* a, double* d);      \
  void name##Avx(const double* a, double* d);       \
  void name##Avx512(const double* a, double* d);
TARVOL_LANE_KERNELS(TARVOL_DECLARE)
#undef TARVOL_DECLARE

void Atan2Sse2(const double* y, const double* x, double* d);
void Atan2Avx(const double* y, const double* x, double* d);
void Atan2Avx512(const double* y, const double* x, double* d);

}  // namespace mathfn::kernels
