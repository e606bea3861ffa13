// The substitute values of the math functions as rules over (argument, raw
// kernel result), shared by the scalar functions (mathfn.cpp) and the lane
// kernels of every vector set (mathkernels_*.cpp), so that all give the same bits.
// Internal to formula/. Builtins only and internal linkage: the files built for
// AVX or AVX-512 keep their copies to themselves.
#pragma once

#include <cfloat>

namespace mathfn::fix {
namespace {

constexpr double kNaN = __builtin_nan("");
constexpr double kTrigLimit = 9007199254740992.0;  // 2^53: no precision left for a period
constexpr double kExpHigh = 709.7822265625;        // exp's largest double from here up
constexpr double kExpLow = -708.39599609375;       // and 0 from here down

// Every NaN a kernel gives becomes the one quiet NaN: the kernels of the lane
// widths agree on numbers, not on a NaN's sign and payload.
inline double Quiet(double r) { return r == r ? r : kNaN; }
inline double Plain(double, double r) { return Quiet(r); }

inline double Trig(double x, double r) { return __builtin_fabs(x) < kTrigLimit ? Quiet(r) : kNaN; }

inline double Log(double x, double r) {
  if (x == 0.0) return -DBL_MAX;
  if (x < 0.0) return kNaN;
  if (x == __builtin_inf()) return DBL_MAX;
  return Quiet(r);
}

inline double Exp(double x, double r) {
  if (x >= kExpHigh) return DBL_MAX;
  if (x <= kExpLow) return 0.0;
  return Quiet(r);
}

// sinh and cosh give up where exp does: e^|x| past the largest double.
inline double Sinh(double x, double r) {
  if (x >= kExpHigh) return DBL_MAX;
  if (x <= -kExpHigh) return -DBL_MAX;
  return Quiet(r);
}
inline double Cosh(double x, double r) { return __builtin_fabs(x) >= kExpHigh ? DBL_MAX : Quiet(r); }

inline double Inverse(double x, double r) { return __builtin_fabs(x) <= 1.0 ? Quiet(r) : kNaN; }

inline double Atan2(double y, double x, double r) { return y == 0.0 && x == 0.0 ? 0.0 : Quiet(r); }

}  // namespace
}  // namespace mathfn::fix
