// The order of an attractor's formulas: the attractor dialog keeps them in a
// sorted list and takes them in that order, so the coordinates of every point
// follow the alphabetical order of the formula texts.
#pragma once

#include <string>
#include <vector>

// <0, 0 or >0 as a sorts before, with or after b: ASCII letters compared without
// regard to case, texts that differ only in case ordered by their plain bytes.
int CompareFormulas(const char* a, const char* b);

// Sorts formula texts in that order; equal texts keep their order.
void SortFormulas(std::vector<std::string>& formulas);
