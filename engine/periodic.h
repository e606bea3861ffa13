// Periodic orbits of an attractor's map (a flow: of its integrator's step): the
// points x with F^p(x) = x, p the least such period.
//
// Each is found by Newton's method on F^p(x) - x with the exact Jacobian of the
// p-fold step (engine/cyclemap.h), from seeds of two kinds: the close returns of
// the orbit from the start point (where |F^p(x) - x| is smallest along it), and a
// grid over the box the orbit fills, enlarged by half. A seed Newton does not take
// to an orbit gets the Schmelcher-Diakonos iteration x <- x + l C (F^p(x) - x),
// with C each signed permutation matrix in turn (of maps of up to 3 coordinates):
// one of them makes any unstable orbit attracting for a small l, and Newton
// polishes where it ends. An orbit is kept once, whichever of its points was met
// first; its points are listed from the one of least first coordinate.
#pragma once

#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

#include "engine/cyclemap.h"

struct PeriodicOrbit {
  int period = 1;
  std::vector<double> points;  // period x n: x, F(x), F^2(x), ...
  std::vector<std::complex<double>> multipliers;  // of the cycle's Jacobian product
  bool stable = false;  // every multiplier inside the unit circle
};

struct OrbitSearchSettings {
  int periodMax = 8;            // periods 1..periodMax
  uint64_t transient = 1000;    // steps from the start point first
  uint64_t recurrences = 2000;  // then steps scanned for close returns
  int returnSeeds = 16;         // close returns tried per period
  int gridSeeds = 64;           // grid points per period (spread over the axes)
};

// Newton on F^p(x) - x from x (n values, replaced by the orbit's point). False when
// it does not settle on a finite point.
bool NewtonCycle(CycleMap& map, int p, double* x);
// The same after Schmelcher-Diakonos from x, for a seed Newton alone misses.
bool StabilisedCycle(CycleMap& map, int p, double* x);
// The least period d of the orbit through x, a divisor of p (x a point of period p).
int LeastPeriod(CycleMap& map, const double* x, int p);
// The orbit through x (a point of period p) with its multipliers, its points from
// the one of least first coordinate.
PeriodicOrbit OrbitThrough(CycleMap& map, const double* x, int p);
// Whether x lies on the orbit o (to a relative 1e-7).
bool OnOrbit(const PeriodicOrbit& o, const double* x, int n);

// The orbits of periods 1..periodMax, by period, then by first coordinate.
// `stop`, when given, is polled between seeds: the orbits found so far return.
std::vector<PeriodicOrbit> FindPeriodicOrbits(CycleMap& map, const double* start,
                                              const OrbitSearchSettings& settings,
                                              const std::atomic<bool>* stop = nullptr);
