// Builds an attractor as the attractor dialog's OK leaves it: a new slot with these
// formulas (in this order) parsed and these constant values, in service. Shared by
// the tests' fixtures and the benchmarks.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <utility>
#include <vector>

#include "model/extern.h"
#include "model/lifecycle.h"

// The Henon map with a = 1.4, b = 0.3: the attractor most tests draw.
inline constexpr std::initializer_list<const char*> kHenon = {"x=y+1-a*x^2", "y=x*b"};
inline constexpr std::initializer_list<std::pair<char, double>> kHenonConstants = {{'a', 1.4},
                                                                                 {'b', 0.3}};

// Returns the new attractor's index, or -1 when no slot was free.
inline int BuildAttractor(const std::vector<const char*>& formulas,
                          const std::vector<std::pair<char, double>>& constants = {}) {
  if (NewAttractor(1) != 1) return -1;
  const uint16_t w = uint16_t(ActAttraktor);
  attraktor& a = Attractor[w];
  int i = 0;
  for (const char* f : formulas) std::snprintf(a.formel[i++], kFormulaField, "%s", f);
  a.wDimension = uint16_t(i);
  ReparseFormulas(w);
  for (auto [c, v] : constants) SETVALUE(a.hVarConstList, c, v);
  InitNewAttractor(w);
  return w;
}
