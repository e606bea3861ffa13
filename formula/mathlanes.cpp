// The lane forms of the math functions: 16 values per call through SLEEF's vector
// kernels of the instruction set formula/isa.h allows (SSE2, AVX, AVX-512, all
// without FMA), then the substitute values lane by lane: bit for bit the scalar
// functions of mathfn.cpp in every lane.
#include "formula/isa.h"
#include "formula/mathkernels.h"
#include "formula/mathfix.h"
#include "formula/mathfn.h"

namespace mathfn {
namespace {

constexpr int kLanes = 16;

#define TARVOL_RAW(name, sleef)                                            \
  void name##Raw(const double* a, double* d) {                             \
    switch (isa::Best()) {                                                 \
      case isa::LaneIsa::kAvx512: kernels::name##Avx512(a, d); break;      \
      case isa::LaneIsa::kAvx2: kernels::name##Avx(a, d); break;           \
      default: kernels::name##Sse2(a, d); break;                           \
    }                                                                      \
  }
TARVOL_LANE_KERNELS(TARVOL_RAW)
#undef TARVOL_RAW

}  // namespace

// The raw kernel in every lane, then the rule of the substitute values.
#define TARVOL_LANES(name, rule)                                 \
  void name##Lanes(const double* a, double* d) {                 \
    name##Raw(a, d);                                             \
    for (int l = 0; l < kLanes; ++l) d[l] = rule(a[l], d[l]);    \
  }

TARVOL_LANES(Sin, fix::Trig)
TARVOL_LANES(Cos, fix::Trig)
TARVOL_LANES(Tan, fix::Trig)
TARVOL_LANES(Ln, fix::Log)
TARVOL_LANES(Log10, fix::Log)
TARVOL_LANES(Exp, fix::Exp)
TARVOL_LANES(Atan, fix::Plain)
TARVOL_LANES(Asin, fix::Inverse)
TARVOL_LANES(Acos, fix::Inverse)
TARVOL_LANES(Sinh, fix::Sinh)
TARVOL_LANES(Cosh, fix::Cosh)
TARVOL_LANES(Tanh, fix::Plain)
#undef TARVOL_LANES

void CotLanes(const double* a, double* d) {
  TanLanes(a, d);
  for (int l = 0; l < kLanes; ++l) d[l] = 1.0 / d[l];
}

void Atan2Lanes(const double* y, const double* x, double* d) {
  switch (isa::Best()) {
    case isa::LaneIsa::kAvx512: kernels::Atan2Avx512(y, x, d); break;
    case isa::LaneIsa::kAvx2: kernels::Atan2Avx(y, x, d); break;
    default: kernels::Atan2Sse2(y, x, d); break;
  }
  for (int l = 0; l < kLanes; ++l) d[l] = fix::Atan2(y[l], x[l], d[l]);
}

}  // namespace mathfn
