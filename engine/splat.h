// Line splats: a step's segment laid into density cells, anti-aliased and
// weighted by its length, so that the cells measure how much of the path
// (not how much of the time) passed through each. A slow stretch of a flow,
// many short steps, then weighs as much as a fast one of the same length.
#pragma once

#include <cstdint>

// Weight of one cell's length of segment: the cells hold fixed-point lengths
// in these units, whole numbers that add and merge like point counts.
inline constexpr uint32_t kLineUnit = 256;
// The most one segment adds to a single cell (in units), however long it is.
inline constexpr uint32_t kLineCellBound = 2 * kLineUnit;

// Lays the segment from (x0, y0) to (x1, y1), in cell coordinates (cell (i, j)
// covers [i, i+1) x [j, j+1)), into the W x H cells (row-major): a cell a
// step along its longer axis, each step's length split between the two cells
// across it whose centres it lies between. The part outside the cells, and a
// segment with an end that is not finite, add nothing. Returns the units
// added; they come to kLineUnit times the length inside the cells, give or
// take a unit.
uint64_t SplatSegment(uint32_t* cells, int W, int H, double x0, double y0, double x1,
                      double y1);

// SplatSegment, and each cell's units times q[k] added to layer k of values
// (values[k * W * H + cell], k < layers): the sums of a quantity weighted as the
// counts are (engine/colorby.h). The sums wrap as unsigned numbers do, so they
// add up alike in any order.
uint64_t SplatSegmentValues(uint32_t* cells, uint64_t* values, int layers, const int64_t* q,
                            int W, int H, double x0, double y0, double x1, double y1);
