// Equality of values byte for byte: a NaN equals the same NaN, -0.0 differs from
// 0.0, so a value that "did not change" really is the one kept.
#pragma once

#include <cstring>
#include <type_traits>

// By reference: a copy of a struct need not keep its padding bytes.
template <class T>
bool SameBits(const T& a, const T& b) {
  static_assert(std::is_trivially_copyable_v<T>, "compares the object's bytes");
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// By value: a number in a packed field may sit where no reference may bind.
inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
