// The Lyapunov map of a bifurcation view: the largest exponent at every pixel, the
// view's swept constant across (its columns, as the sweep sets them) and a second
// constant up, over a range of its own. Computed by bands of columns, so a picture
// can be made in parts on different machines and put together; the colours come
// after, from the whole picture's values.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "formula/stepper.h"

struct LyapunovMapJob {
  StepSource source;  // the attractor's step; its trees and list must outlive the map
  double start[compiled::kMaxFormulas] = {};  // every pixel's orbit starts here
  int cell1 = -1, cell2 = -1;                 // the list cells of the two constants
  double min1 = 0, max1 = 1;                  // the view's constant range (dConMin, dConMax)
  double min2 = 0, max2 = 1;                  // the second constant's range, bottom to top
  uint16_t width = 1, height = 1;
  uint64_t transient = 100;  // steps not measured (the view's dwUF)
  uint64_t steps = 1000;     // steps measured
  double dt = 0.1;           // a flow's step
};

// The constants of column c (as the bifurcation sweep's column c) and row r (row
// 0 at the top: max2 - r (max2 - min2) / height, so max2 itself is the top row's).
double MapColumnValue(const LyapunovMapJob& m, int column);
double MapRowValue(const LyapunovMapJob& m, int row);

// The largest exponent of columns [first, last): out[(c - first) * height + r]
// (per step, or per unit time for a flow); NaN where the orbit or its tangent left
// the finite numbers. On `threads` workers of the pool (0: one per core). poll,
// when given, gets the columns done about every 50 ms on the calling thread; when
// it returns true the map stops early and false is returned.
bool LyapunovMapColumns(const LyapunovMapJob& m, int first, int last, std::vector<double>& out,
                        unsigned threads = 0, const std::function<bool(int done)>& poll = {});

// The diverging colour map: negative exponents white to blue (-infinity blue),
// 0 white, positive white to yellow to red, NaN (diverged) black. The scales are
// the exponents at which the colours are full: the 98th percentile of the
// magnitudes of each sign in the picture, so that a few extreme pixels do not
// wash out the rest.
struct LyapunovScale {
  double negative = 1, positive = 1;
};
LyapunovScale MapScale(const std::vector<double>& values);
// 0xRRGGBB.
uint32_t MapColour(double exponent, const LyapunovScale& scale);
