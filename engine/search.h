// The search for strange attractors: polynomial maps and flows with random
// coefficients, each kept when its orbit stays bounded, is chaotic (its largest
// Lyapunov exponent at least a threshold) and fills enough of its box.
//
// A coefficient is one of 25 values, -1.2 to 1.2 in steps of 0.1, written as one
// letter A to Y, so a system is its code: the kind's letter, then one letter per
// coefficient in the order of CandidateFormulas' terms. Candidate k of a search
// is a function of its seed and k alone, so a search can be split over threads or
// machines by candidate index and still find the same systems in the same order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/lyapunov.h"

enum class SearchKind : uint8_t { kQuadratic2D, kCubic2D, kQuadratic3D, kFlow3D };

struct SearchKindInfo {
  SearchKind kind;
  const char* name;  // "quadratic2d"
  char letter;       // the code's first letter
  int dimension;     // coordinates: x, y (and z)
  int degree;        // of the polynomials
  bool flow;
};
const std::vector<SearchKindInfo>& SearchKinds();
// The kind by name or by a code's first letter; null when there is none.
const SearchKindInfo* FindSearchKind(const std::string& name);
const SearchKindInfo* KindOfCode(const std::string& code);

inline constexpr int kCoefficientValues = 25;  // A..Y: -1.2, -1.1, ..., 1.2
// Coefficients per system.
int CoefficientCount(const SearchKindInfo& kind);
// The code of candidate k of the search with this seed.
std::string CandidateCode(const SearchKindInfo& kind, uint64_t seed, uint64_t k);
// The formulas of a code ("x=...", "y=..."; "x'=..." for a flow), terms with a
// zero coefficient left out; empty when the code is not one of the kind's.
std::vector<std::string> CodeFormulas(const std::string& code);

struct SearchSettings {
  double minLyapunov = 0.005;       // the largest exponent must be at least this
  double dt = 0.1;                  // a flow's step
  Integrator integrator = Integrator::kEuler;  // and how it is taken
  double tolerance = kDefaultTolerance;
  uint64_t transient = 1000;        // steps before anything is measured
  uint64_t screenSteps = 2000;      // steps measured to decide
  uint64_t spectrumSteps = 100000;  // steps of the full spectrum of a hit
  uint64_t pictureSteps = 20000;    // points of the hit's view, which must stay bounded
};

enum class Verdict : uint8_t { kHit, kDiverges, kSettles, kTooSmall };

struct SearchOutcome {
  Verdict verdict = Verdict::kDiverges;
  LyapunovResult spectrum;  // of a hit
  // A hit's start point: where the orbit stands after the transient, on the
  // attractor.
  double start[3] = {};
};

// The start point of every candidate's orbit.
inline constexpr double kSearchStart = 0.05;

// The screen alone: the orbit from kSearchStart through the transient, then the
// screening steps with the largest exponent, their cover of the box and
// thickness. kHit when the system passes (start: where the orbit stands after the
// transient); the other verdicts as JudgeCandidate gives them. `path` caps how the
// orbit is stepped before its tangent is needed (machine code by default); the
// verdicts are the same on every path.
SearchOutcome ScreenCandidate(const SearchKindInfo& kind, const std::vector<std::string>& formulas,
                              const SearchSettings& settings, StepPath path = StepPath::kJit);

// Judges one system: the screen, then a passing system's whole spectrum (and for
// a flow its chaos as a differential equation) and its view's bounded run. Needs
// nothing but its formulas: safe on any thread.
SearchOutcome JudgeCandidate(const SearchKindInfo& kind, const std::vector<std::string>& formulas,
                             const SearchSettings& settings);
