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
//
// A flow's basins are those of its Poincare map on a section plane: the grid lies
// in the plane, over two other coordinates; each start point is the flow's point
// there (the plane's coordinate its value, any further coordinate the job's start),
// and each step of the map is the orbit's next crossing of the plane (the flow
// carried on from the crossing's step, not restarted). An orbit that does not
// cross again within returnSteps integration steps has left the section (no
// return: it went to a rest point, a cycle off the plane, or away). The survey of
// a section takes a 16 x 16 grid, 50 crossings, then 200 recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/section.h"
#include "formula/stepper.h"

inline constexpr uint16_t kBasinDiverged = 0xFFFF;
inline constexpr uint16_t kBasinUndecided = 0xFFFE;
inline constexpr uint16_t kBasinNoReturn = 0xFFFD;  // a flow's orbit left the section

struct BasinJob {
  // A map of 2 coordinates, or with a section a flow of 3 to 16; its trees and
  // list outlive the job.
  StepSource source;
  double xmin = -1, xmax = 1, ymin = -1, ymax = 1;  // row 0 at ymax
  uint16_t width = 100, height = 100;
  uint32_t steps = 1000;  // the most steps (a section's: crossings) of one start point
  int ax = 0, ay = 1;     // the coordinates across and up (a map's: 0 and 1, either way)
  // A flow's section (kind kSection), its integration step and the most steps
  // from one crossing to the next; start: every coordinate of a start point but
  // the grid's two and the plane's.
  FlowRecord section;
  double dt = 0.1;
  uint64_t returnSteps = 10000;
  double start[16] = {};
};

// Whether the job is a flow's section.
bool IsSectionJob(const BasinJob& job);
// Whether the job can be computed: a map of 2 coordinates on 0 and 1, or a flow
// of 3 to 16 with a section on a third coordinate, a step above 0.
bool BasinJobFits(const BasinJob& job);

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
// attractor (or kBasinDiverged, kBasinUndecided, kBasinNoReturn), steps[...] its
// time to arrive.
// poll as LyapunovMapColumns' (rows done); false when it stopped the run.
bool BasinRows(const BasinJob& job, const BasinSurvey& survey, int first, int last,
               std::vector<uint16_t>& id, std::vector<uint16_t>& steps, unsigned threads = 0,
               const std::function<bool(int done)>& poll = {});

// The pixel's colour, 0xRRGGBB: attractor k its own hue (golden-ratio steps round
// the colour wheel), bright where it arrives at once and darker the longer it
// takes; undecided grey, likewise shaded; diverged black; no return dark blue.
uint32_t BasinColour(uint16_t id, uint16_t steps);
