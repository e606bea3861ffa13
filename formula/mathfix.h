// The substitute values of the math functions as rules over (argument, raw
// kernel result), shared by the scalar functions (mathfn.cpp) and their lane forms
// (mathlanes.cpp), so that both give the same bits. Internal to formula/.
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

namespace mathfn::fix {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kTrigLimit = 9007199254740992.0;  // 2^53: no precision left for a period
inline constexpr double kExpHigh = 709.7822265625;        // exp's largest double from here up
inline constexpr double kExpLow = -708.39599609375;       // and 0 from here down

// Every NaN a kernel gives becomes the one quiet NaN: the kernels of the lane
// widths agree on numbers, not on a NaN's sign and payload.
inline double Quiet(double r) { return r == r ? r : kNaN; }
inline double Plain(double, double r) { return Quiet(r); }

inline double Trig(double x, double r) { return std::fabs(x) < kTrigLimit ? Quiet(r) : kNaN; }

inline double Log(double x, double r) {
  if (x == 0.0) return -DBL_MAX;
  if (x < 0.0) return kNaN;
  if (std::isinf(x)) return DBL_MAX;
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
inline double Cosh(double x, double r) { return std::fabs(x) >= kExpHigh ? DBL_MAX : Quiet(r); }

inline double Inverse(double x, double r) { return std::fabs(x) <= 1.0 ? Quiet(r) : kNaN; }

inline double Atan2(double y, double x, double r) { return y == 0.0 && x == 0.0 ? 0.0 : Quiet(r); }

}  // namespace mathfn::fix
