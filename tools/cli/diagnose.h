// Why a formula is refused, as the tool says it: the reason, the formula, and a
// caret under the character where parsing stopped.
#pragma once

#include <string>
#include <string_view>

// The reason alone: "unexpected '*' at character 5", "longer than 127 characters",
// "unexpected end of the formula", "empty", "unknown function 'abs' at character 3
// (the functions are sin, cos, tan, cot, exp, pow, log, ln)". Characters count in the text as given,
// blanks included, from 1. Empty for a valid formula.
std::string FormulaProblem(const std::string& formula);

// The two lines after the reason: the formula indented by two blanks, control
// characters and bytes beyond ASCII shown escaped ("\t", "\x01"), and the caret
// line. Each line ends in "\n".
std::string FormulaCaret(const std::string& formula);

// A text as a message on a terminal shows it: control characters (C0, DEL and the
// C1 ones, which terminals take as escapes) and bytes that are no UTF-8 become
// "\t" or "\x1b"; other UTF-8 stays ("H\xc3\xa9non.spz" shows as Hénon.spz).
std::string PrintableText(std::string_view text);
