// An attractor made from its parts as the attractor dialog's OK makes it, and its
// save to a .spz file: what `make` and `search` share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct AttractorParts {
  std::vector<std::string> formulas;  // checked and sorted, as the dialog's list holds them
  std::vector<std::pair<char, double>> constants;  // letter, value
  std::vector<std::vector<double>> starts;         // none: the default start point
  std::optional<std::string> name;                 // none: the default name; cut to fit
};

// Closes every attractor and makes one of these parts. Its slot, or -1 after the
// message (a letter that is no constant of the formulas, no room).
int BuildAttractor(const AttractorParts& parts);

// Saves attractor attr to path as Save As with the name given; the messages name
// the file shown. False after a message that says why.
bool SaveSpz(uint16_t attr, const std::string& path, const std::string& shown);
