// The avx512 set of formula/mathkernels.h (this file is built for it).
#include <immintrin.h>
#include <sleef.h>

#include "formula/mathfix.h"
#include "formula/mathkernels.h"

namespace mathfn::kernels {

// Two passes of eight fill the 16 lanes with raw results. The rule then reads a[l] again after d
// has been written, so d must not overlap a.
#define TARVOL_DEFINE(name, sleef, rule)                                        \
  void name##Avx512(const double* a, double* d) {                              \
    for (int l = 0; l < 16; l += 8)                                          \
      _mm512_storeu_pd(d + l, Sleef_cinz_##sleef##d8_u10avx512fnofma(_mm512_loadu_pd(a + l)));    \
    for (int l = 0; l < 16; ++l) d[l] = fix::rule(a[l], d[l]);                  \
  }
TARVOL_LANE_KERNELS(TARVOL_DEFINE)
#undef TARVOL_DEFINE

void Atan2Avx512(const double* y, const double* x, double* d) {
  for (int l = 0; l < 16; l += 8)
    _mm512_storeu_pd(d + l, Sleef_cinz_atan2d8_u10avx512fnofma(_mm512_loadu_pd(y + l), _mm512_loadu_pd(x + l)));
  // The rule needs both arguments beside the raw angle: for y = 0 and x = -0 the kernel's pi
  // becomes 0. So d may overlap neither y nor x.
  for (int l = 0; l < 16; ++l) d[l] = fix::Atan2(y[l], x[l], d[l]);
}

}  // namespace mathfn::kernels
