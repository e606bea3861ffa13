// Ticks of an axis for pictures with a scale: nice values (1, 2 or 5 times a power
// of ten) across a range, their numbers written with as few digits as tell them
// apart, and where a view's pixels put them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "view/viewstate.h"

// The tick values in [min(a, b), max(a, b)], ascending: the multiples of the
// largest nice step that gives at least minTicks of them (at most about
// 2.5 * minTicks). Empty for a range that is not finite or has no width.
std::vector<double> NiceTicks(double a, double b, int minTicks = 4);

// The numbers of evenly spaced ticks, each written with the fewest decimals that
// keep every two apart ("0", "0.5", "1"), no trailing zeros, never "-0"; beyond
// 1e6 or below 1e-4 in magnitude as a power of ten ("2.5e+08").
std::vector<std::string> TickLabels(const std::vector<double>& ticks);

// One tick of a picture's axis: the pixel column (horizontal axis) or row
// (vertical axis) that holds its value, and its number.
struct Tick {
  int pixel;
  std::string text;
};

// One axis of a picture: its ticks and its name (a variable's letter, or the
// swept constant's).
struct AxisTicks {
  std::vector<Tick> ticks;
  std::string name;
};

// Pixels between two numbers of an axis, about: across and down.
inline constexpr int kAcrossSpacing = 160, kDownSpacing = 100;

// The ticks of [lo, hi] across size pixels (a row's columns, or a column's rows
// from the top), each in the pixel MapAxis puts its value in, about one per
// `spacing` pixels and at least two.
AxisTicks RangeTicks(double lo, double hi, uint16_t size, int spacing, std::string name);

// The axes' names of view v: across, the swept constant (bifurcation) or the first
// axis's variable; down, the recorded or second variable.
void ViewAxisNames(const ViewState& v, std::string& across, std::string& down);

// The ticks of a bifurcation or 2D view's region on a picture of width x height
// pixels, each in the pixel the view maps its value to (view/mapping.h): across,
// the constant's range (bifurcation) or the first axis's variable; down, the
// recorded or second variable, whichever way up the region is. False for a 3D
// view, whose picture has no region.
bool ViewAxisTicks(const ViewState& v, uint16_t width, uint16_t height, AxisTicks& across,
                   AxisTicks& down);
