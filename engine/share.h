// One part's share of a job split in N parts (tarvol-cli render --part I/N):
// units [units*I/N, units*(I+1)/N). The shares of parts 0..N-1 follow one another
// without gap or overlap and differ in size by at most 1; some are empty when N
// exceeds units.
#pragma once

#include <cstdint>

struct Share {
  uint64_t begin = 0, end = 0;
  uint64_t size() const { return end - begin; }
};

inline Share ShareOf(uint64_t units, uint32_t part, uint32_t parts) {
  const auto at = [&](uint64_t i) { return uint64_t((unsigned __int128)units * i / parts); };
  return Share{at(part), at(uint64_t(part) + 1)};
}
