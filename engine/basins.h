// Basins of attraction of a 2D map over a region: for each start point of a grid,
// which attractor its orbit ends on (or that it diverges), and after how many
// steps.
//
// First a survey finds the attractors: orbits from a fixed 32 x 32 grid of start
// points over the region, each after 1000 steps recorded for 2000 more as the cells
// it visits of a fine grid (1024 cells across the region's width and height,
// extended without bound beyond it). An orbit that keeps revisiting its own cells
// has settled on an attractor; orbits whose cells meet are the same attractor.
// The attractors are numbered by their least cell (lowest row, then column), so
// the numbering depends on the map and region alone, never on the threads or the
// part of a split job.
//
// Then each start point is stepped until it stays 4 steps in a row in the cells of
// one attractor (attracted: the step it entered them is its time to arrive), it
// leaves the finite numbers or goes beyond 10^6 region sizes (diverged), or its
// steps run out (undecided: an attractor the survey missed, or a slow approach).
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "formula/stepper.h"

inline constexpr uint16_t kBasinDiverged = 0xFFFF;
inline constexpr uint16_t kBasinUndecided = 0xFFFE;

struct BasinJob {
  StepSource source;  // a map of 2 coordinates; its trees and list outlive the job
  double xmin = -1, xmax = 1, ymin = -1, ymax = 1;  // row 0 at ymax
  uint16_t width = 100, height = 100;
  uint32_t steps = 1000;  // the most steps of one start point
  int ax = 0, ay = 1;     // the coordinates across and up (0 and 1, either way)
};

struct BasinAttractor {
  double x = 0, y = 0;  // a point on it (across, up), the survey's first in its least cell
  size_t cells = 0;     // the fine cells it covers
};

struct BasinSurvey {
  bool ok = false;  // false: not a map of 2 coordinates, or its formulas do not compile
  std::vector<BasinAttractor> attractors;
  std::unordered_map<uint64_t, uint16_t> cells;  // fine cell -> attractor
};

// The attractors of the job's map in its region, surveyed on `threads` workers (0:
// one per core).
BasinSurvey SurveyAttractors(const BasinJob& job, unsigned threads = 0);

// Rows [first, last) of the basin picture: id[(r - first) * width + c] the
// attractor (or kBasinDiverged, kBasinUndecided), steps[...] its time to arrive.
// poll as LyapunovMapColumns' (rows done); false when it stopped the run.
bool BasinRows(const BasinJob& job, const BasinSurvey& survey, int first, int last,
               std::vector<uint16_t>& id, std::vector<uint16_t>& steps, unsigned threads = 0,
               const std::function<bool(int done)>& poll = {});

// The pixel's colour, 0xRRGGBB: attractor k its own hue (golden-ratio steps round
// the colour wheel), bright where it arrives at once and darker the longer it
// takes; undecided grey, likewise shaded; diverged black.
uint32_t BasinColour(uint16_t id, uint16_t steps);
