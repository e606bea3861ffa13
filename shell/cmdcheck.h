// The checks a command dialog makes of its fields before it starts its view: which
// groups of fields would not read, as the lines the error dialog lists. Free of Qt
// and of any window, so that a fuzz target can drive it with arbitrary texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The texts of a command dialog's fields, as read from the controls (up to 255
// characters each). Which of them a view type has:
//   bifurcation: formula[0], region, constant, points, uf, start[0]
//   2D:          formula[0..1], region, constant, points, start[0..1]
//   3D:          formula[0..2], constant, points, start[0..2]
struct CommandFields {
  uint16_t wType = 0;        // kViewBifurcation, kView2D, kView3D
  std::string formula[3];    // the axes' formula fields, in axis order
  std::string region[4];     // left, right, top, bottom (bifurcation: the constant's range first)
  std::string constant;      // the edit text of the constants box, "b=0.3"
  std::string points;
  std::string uf;            // transient steps of a bifurcation column
  std::string start[3];      // the start value of each axis' coordinate
};

// The error lines for f in the order of its view type, each "-> ...!\n"; empty
// when every field is valid.
//   bifurcation: Formula, Display region, UF, Constant, Starting point, Points
//                (UF and points: whole numbers, 0 passes, negative ones do not)
//   2D:          First formula, Second formula, Display region, Constant, Points,
//                Starting point
//   3D:          First formula, Second formula, Third formula, Constant, Points,
//                Starting point
//   2D and 3D points: a whole number that is at least 1 as an unsigned 32-bit count
//   ("-5" passes and runs 4294967291 steps, one tick at a time).
// A region or start group gets one line however many of its fields are bad.
std::string CheckCommandFields(const CommandFields& f);

// "%c=%lf", a constants entry such as "b=0.25": any one character, "=", then a
// number as a field reads it. False, with letter and v untouched, unless both read.
bool ReadConstantEntry(std::string_view text, char& letter, double& v);
// "%c=%.15f", the entry a constants edit writes: "b=0.250000000000000"; a value
// those fifteen decimals would change is written as FormatFieldNumber's shortest
// form instead ("b=1e-20").
std::string FormatConstantEntry(char letter, double v);
