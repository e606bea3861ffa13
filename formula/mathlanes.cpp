// The lane forms of the math functions: 16 values per call through the kernels of
// the vector set formula/isa.h allows (SSE2, AVX, AVX-512, all without FMA), the
// substitute values included: bit for bit the scalar functions of mathfn.cpp in
// every lane.
#include "formula/isa.h"
#include "formula/mathfn.h"
#include "formula/mathkernels.h"

namespace mathfn {

#define TARVOL_LANES(name, sleef, rule)                                    \
  void name##Lanes(const double* a, double* d) {                           \
    switch (isa::Best()) {                                                 \
      case isa::LaneIsa::kAvx512: kernels::name##Avx512(a, d); break;      \
      case isa::LaneIsa::kAvx2: kernels::name##Avx(a, d); break;           \
      default: kernels::name##Sse2(a, d); break;                           \
    }                                                                      \
  }
TARVOL_LANE_KERNELS(TARVOL_LANES)
#undef TARVOL_LANES

void CotLanes(const double* a, double* d) {
  TanLanes(a, d);
  for (int l = 0; l < 16; ++l) d[l] = 1.0 / d[l];
}

void Atan2Lanes(const double* y, const double* x, double* d) {
  switch (isa::Best()) {
    case isa::LaneIsa::kAvx512: kernels::Atan2Avx512(y, x, d); break;
    case isa::LaneIsa::kAvx2: kernels::Atan2Avx(y, x, d); break;
    default: kernels::Atan2Sse2(y, x, d); break;
  }
}

}  // namespace mathfn
