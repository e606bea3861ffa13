/*
 * Picks the lane instruction set as the lowest of three bounds: what the processor has, the
 * environment's cap and the cap set through Limit.
 */
#include "formula/isa.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace isa {
namespace {

std::atomic<LaneIsa> gLimit{LaneIsa::kAvx512};

LaneIsa Processor() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  LaneIsa best = LaneIsa::kSse2;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) best = LaneIsa::kAvx2;
  // AVX-512 counts only on top of AVX2 with FMA, so each set includes the lower ones and Best can
  // compare enumerators with <.
  if (best == LaneIsa::kAvx2 && __builtin_cpu_supports("avx512f") &&
      __builtin_cpu_supports("avx512dq"))
    best = LaneIsa::kAvx512;
  return best;
#else
  return LaneIsa::kNone;
#endif
}

}  // namespace

LaneIsa EnvironmentCap() {
  const char* e = std::getenv("TARVOL_ISA");
  if (!e) return LaneIsa::kAvx512;
  if (std::strcmp(e, "sse2") == 0) return LaneIsa::kSse2;
  if (std::strcmp(e, "avx2") == 0) return LaneIsa::kAvx2;
  return LaneIsa::kAvx512;
}

LaneIsa Best() {
  // Processor and environment are read once, at the first call; Limit is read at every call, so it
  // can lower the result and raise it again.
  static const LaneIsa here = [] {
    const LaneIsa p = Processor(), cap = EnvironmentCap();
    return p < cap ? p : cap;
  }();
  const LaneIsa limit = gLimit.load(std::memory_order_relaxed);
  return here < limit ? here : limit;
}

void Limit(LaneIsa isa) { gLimit.store(isa); }

const char* Name(LaneIsa isa) {
  switch (isa) {
    case LaneIsa::kNone: return "none";
    case LaneIsa::kSse2: return "sse2";
    case LaneIsa::kAvx2: return "avx2";
    case LaneIsa::kAvx512: return "avx512";
  }
  return "none";
}

}  // namespace isa
