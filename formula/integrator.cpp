/*
 * Maps integrators to their names and back through one table indexed by the enum's value, so the
 * table must keep the enum's order.
 */
#include "formula/integrator.h"

namespace {
constexpr const char* kNames[kIntegrators] = {"euler", "rk4", "dopri5"};
}

const char* IntegratorName(Integrator m) {
  const int i = int(m);
  return i >= 0 && i < kIntegrators ? kNames[i] : kNames[0];
}

bool ParseIntegrator(std::string_view name, Integrator& out) {
  for (int i = 0; i < kIntegrators; ++i)
    if (name == kNames[i]) {
      out = Integrator(i);
      return true;
    }
  return false;
}
