// The vector instruction set that lane code uses: the best this processor runs,
// capped by the environment (TARVOL_ISA=sse2|avx2|avx512) and by the program
// (tests and benchmarks compare the sets). Whatever the set, every lane gives the
// same bits; only the speed differs.
#pragma once

#include <cstdint>

namespace isa {

enum class LaneIsa : uint8_t { kNone, kSse2, kAvx2, kAvx512 };

// The best set within both caps (x86-64: at least kSse2; AVX2 counts with FMA,
// AVX-512 with AVX-512F and DQ).
LaneIsa Best();
// Caps the set from now on (kAvx512: no cap beyond the environment's).
void Limit(LaneIsa isa);
// The cap TARVOL_ISA sets: kAvx512 when unset or not one of the three names.
LaneIsa EnvironmentCap();
// "none", "sse2", "avx2", "avx512".
const char* Name(LaneIsa isa);

}  // namespace isa
