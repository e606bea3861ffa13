// render --out x.svg: a view's drawing as vector paths for pen plotters, print
// and drawing programs, in place of a picture of pixels.
//
// The picture's size is the view's, its coordinates those of the PNG picture (x
// to the right, rows downward, so a region the right way up has y up), each
// value at its exact place rather than its pixel, rounded to 0.01 px. A white
// rectangle lies under one group <g> per colour, in the order of the start points:
//   Points    one <path> of dots (zero-length strokes with round caps, 1 px
//             across, each a tiny circle), a dot's place once however often the
//             orbit comes back to it;
//   Lines     one <path> of the orbit's steps, a new subpath wherever a point
//             does not map;
//   Polygons  the last polygon, closed, in the first start point's colour.
// A bifurcation view is one red group of dots, each column's values at the
// column's own place. Points outside the picture are left out; lines keep them,
// and the viewer clips.
#pragma once

#include <cstdint>
#include <string>

#include "view/viewstate.h"

class Progress;

// Whether the file name asks for SVG (.svg, any case).
bool IsSvgTarget(const std::string& path);

// Dots and vertices a file holds at most: some hundred megabytes of text.
inline constexpr uint64_t kMaxSvgMarks = uint64_t(1) << 22;

// Runs view v (its attractor idle) and writes its drawing to path, all or
// nothing (a link followed, a device or FIFO written directly). False after the message (a Cube view, more than
// kMaxSvgMarks marks, interrupted, the file not written).
bool WriteSvg(uint16_t attr, ViewState& v, const std::string& path, Progress& progress);
