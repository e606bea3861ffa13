// Periodic orbits followed through a constant: the branches of a bifurcation
// diagram's skeleton, stable and unstable, with their special points.
//
// A branch of period p is the curve H(x, c) = F^p(x; c) - x = 0, traced by
// pseudo-arclength continuation: a step along the curve's tangent, then Newton
// back onto the curve in the plane normal to that tangent, so a branch goes round
// a fold where it turns back in c. The constant is measured in units of the range
// it moves over. Between two points of a branch a sign change marks a special
// point, located by false position along the chord (Newton on the curve at each
// trial point):
//   fold              the branch turns back in c (a multiplier through +1);
//   period doubling   det(M + I) changes sign (a multiplier through -1); the
//                     branch of period 2p starts there along the multiplier's
//                     eigenvector and is followed in its turn;
//   Neimark-Sacker    a complex pair through the unit circle: the product of the
//                     pairs' (l_i l_j - 1) changes sign where a pair is complex.
// A branch that turns back where its orbit has half its period ends there: it
// has met the orbit whose doubling it comes from.
//
// Branches start from the orbits found (engine/periodic.h) at the range's start
// and at constants spread over it; an orbit on a branch already traced starts none.
#pragma once

#include <atomic>
#include <complex>
#include <functional>
#include <vector>

#include "engine/cyclemap.h"
#include "engine/periodic.h"

struct BranchPoint {
  double c = 0;
  std::vector<double> x;  // one point of the cycle, n values
  std::vector<std::complex<double>> multipliers;
  bool stable = false;
};

struct Branch {
  int period = 1;
  int parent = -1;  // the branch whose period doubling starts it; -1: from a seed
  std::vector<BranchPoint> points;  // in the order traced
};

enum class SpecialKind { kFold, kPeriodDoubling, kNeimarkSacker };
const char* SpecialKindName(SpecialKind k);  // "fold", "period-doubling", "neimark-sacker"

struct SpecialPoint {
  SpecialKind kind = SpecialKind::kFold;
  int branch = 0;  // index into the branches
  int period = 1;  // the branch's
  BranchPoint at;
};

struct ContinuationSettings {
  double cmin = 0, cmax = 1;   // the constant's range (the bifurcation view's)
  int periodMax = 8;           // no branch of a longer period is followed
  int seedConstants = 9;       // constants over the range where orbits are sought
  int seedPeriodMax = 6;       // the periods sought there (doublings go on to periodMax)
  OrbitSearchSettings search;  // how they are sought
  int stepsMax = 3000;         // steps per branch and direction
  double stepMax = 0.02;       // the longest step, in units of the range
  int branchesMax = 400;
};

struct ContinuationResult {
  std::vector<Branch> branches;
  std::vector<SpecialPoint> specials;  // by branch, then in the order traced
  bool stopped = false;
};

// Told of the result so far whenever a branch has been traced (on the tracing
// thread; the specials not yet in their final order): for a picture that grows.
using BranchTraced = std::function<void(const ContinuationResult& sofar)>;

// map's constant cell is the one moved; start is the orbit's start point.
ContinuationResult ContinueOrbits(CycleMap& map, const double* start,
                                  const ContinuationSettings& settings,
                                  const std::atomic<bool>* stop = nullptr,
                                  const BranchTraced* traced = nullptr);

// The period doublings of each cascade (a seed's branch and the branches doubled
// from it), in order of c along the cascade, and the Feigenbaum ratio
// (c_k - c_(k-1)) / (c_(k+1) - c_k) of its last three (NaN with fewer).
struct Cascade {
  std::vector<double> doublings;
  double feigenbaum = 0;
};
std::vector<Cascade> Cascades(const ContinuationResult& r);
