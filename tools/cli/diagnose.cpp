#include "tools/cli/diagnose.h"

#include <cstdio>

#include "formula/formel.h"
#include "formula/parsestop.h"

namespace {

// How a character is shown.
std::string Shown(unsigned char c) {
  if (c == '\t') return "\\t";
  if (c < 0x20 || c >= 0x7F) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(c));
    return buf;
  }
  return std::string(1, char(c));
}

// The index in the text as given of the character at position p of the text
// without blanks; the text's length when p is at or beyond its end.
size_t GivenIndex(const std::string& text, int p) {
  int seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    if (seen == p) return i;
    ++seen;
  }
  return text.size();
}

}  // namespace

std::string FormulaProblem(const std::string& formula) {
  const ParseStop stop = FindParseStop(formula.c_str());
  if (stop.valid) return {};
  if (stop.tooLong) return "longer than " + std::to_string(kMaxFormulaLength) + " characters";
  const size_t at = GivenIndex(formula, stop.position);
  if (at >= formula.size()) {
    return formula.find_first_not_of(' ') == std::string::npos ? "empty"
                                                               : "unexpected end of the formula";
  }
  return "unexpected '" + Shown(static_cast<unsigned char>(formula[at])) + "' at character " +
         std::to_string(at + 1);
}

std::string FormulaCaret(const std::string& formula) {
  const ParseStop stop = FindParseStop(formula.c_str());
  const size_t at = GivenIndex(formula, stop.position);
  std::string line = "  ", caret = "  ";
  for (size_t i = 0; i < formula.size(); ++i) {
    const std::string s = Shown(static_cast<unsigned char>(formula[i]));
    if (i < at) caret.append(s.size(), ' ');
    line += s;
  }
  return line + "\n" + caret + "^\n";
}
