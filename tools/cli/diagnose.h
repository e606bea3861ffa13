// Why a formula is refused, as the tool says it: the reason, the formula, and a
// caret under the character where parsing stopped.
#pragma once

#include <string>

// The reason alone: "unexpected '*' at character 5", "longer than 127 characters",
// "unexpected end of the formula", "empty". Characters count in the text as given,
// blanks included, from 1. Empty for a valid formula.
std::string FormulaProblem(const std::string& formula);

// The two lines after the reason: the formula indented by two blanks, control
// characters and bytes beyond ASCII shown escaped ("\t", "\x01"), and the caret
// line. Each line ends in "\n".
std::string FormulaCaret(const std::string& formula);
