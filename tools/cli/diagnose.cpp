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

bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }

// "sin, cos, ..., ln".
std::string FunctionList() {
  std::string list;
  for (const std::string& name : FunctionNames()) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// The word of letters around position p of the text without blanks, when a "("
// follows it and it names no function ("abs(x)", "sinh(x)"); empty otherwise.
// first is where the word starts.
std::string UnknownFunction(const std::string& text, int p, int& first) {
  std::string compact;
  for (char c : text)
    if (c != ' ') compact += c;
  if (p < 0 || size_t(p) >= compact.size() || !IsLetter(compact[size_t(p)])) return {};
  size_t b = size_t(p), e = size_t(p);
  while (b > 0 && IsLetter(compact[b - 1])) --b;
  while (e < compact.size() && IsLetter(compact[e])) ++e;
  if (e >= compact.size() || compact[e] != '(') return {};
  const std::string word = compact.substr(b, e - b);
  for (const std::string& name : FunctionNames())
    if (word == name) return {};
  first = int(b);
  return word;
}

}  // namespace

std::string FormulaProblem(const std::string& formula) {
  const ParseStop stop = FindParseStop(formula.c_str());
  if (stop.valid) return {};
  if (stop.tooLong) return "longer than " + std::to_string(kMaxFormulaLength) + " characters";
  int first = 0;
  const std::string unknown = UnknownFunction(formula, stop.position, first);
  if (!unknown.empty())
    return "unknown function '" + unknown + "' at character " +
           std::to_string(GivenIndex(formula, first) + 1) + " (the functions are " +
           FunctionList() + ")";
  const size_t at = GivenIndex(formula, stop.position);
  if (at >= formula.size()) {
    return formula.find_first_not_of(' ') == std::string::npos ? "empty"
                                                               : "unexpected end of the formula";
  }
  return "unexpected '" + Shown(static_cast<unsigned char>(formula[at])) + "' at character " +
         std::to_string(at + 1);
}

std::string PrintableText(std::string_view text) {
  std::string out;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = byte(i);
    if (c < 0x80) {
      out += c < 0x20 || c == 0x7F ? Shown(c) : std::string(1, char(c));
      ++i;
      continue;
    }
    // A whole UTF-8 sequence: its length from the lead byte, continuation bytes
    // after it, no overlong form, no surrogate, nothing beyond U+10FFFF.
    const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    bool whole = n > 0 && i + n <= text.size();
    for (size_t k = 1; whole && k < n; ++k) whole = (byte(i + k) & 0xC0) == 0x80;
    if (whole && n == 3) {
      const unsigned b = byte(i + 1);
      whole = !(c == 0xE0 && b < 0xA0) && !(c == 0xED && b >= 0xA0);
    }
    if (whole && n == 4) {
      const unsigned b = byte(i + 1);
      whole = !(c == 0xF0 && b < 0x90) && !(c == 0xF4 && b >= 0x90);
    }
    // U+0080..U+009F, the C1 controls.
    if (whole && n == 2 && c == 0xC2 && byte(i + 1) < 0xA0) whole = false;
    if (!whole) {
      out += Shown(c);
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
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
