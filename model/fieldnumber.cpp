#include "model/fieldnumber.h"

#include <charconv>
#include <cmath>

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Skips the blanks and a leading "+" (from_chars takes only "-"); the rest starts
// with the number's first character or is not a number.
std::string_view NumberStart(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  text.remove_prefix(i);
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text[0] == '-') return {};  // "+-1" is no number
  }
  return text;
}

}  // namespace

std::string FormatFieldNumber(double v, int decimals) {
  constexpr size_t kLongestFixed = 32;
  char buf[kLongestFixed + 1];
  if (std::isfinite(v)) {
    const auto r = std::to_chars(buf, buf + kLongestFixed, v, std::chars_format::fixed, decimals);
    double back = 0;
    if (r.ec == std::errc() &&
        std::from_chars(buf, r.ptr, back).ec == std::errc() && back == v &&
        std::signbit(back) == std::signbit(v))
      return std::string(buf, r.ptr);
  }
  // The shortest text that reads back as v: at most 24 characters.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool ReadFieldNumber(std::string_view text, double& v) {
  text = NumberStart(text);
  // from_chars spells out "inf" and "nan" too; a field never means those.
  const char* p = text.data();
  const char* end = p + text.size();
  if (p != end && *p == '-') ++p;
  if (p == end || !((*p >= '0' && *p <= '9') || *p == '.')) return false;

  double value = 0;
  const auto r = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (r.ec != std::errc() || !std::isfinite(value)) return false;
  v = value;
  return true;
}

bool ReadFieldCount(std::string_view text, int32_t& v) {
  text = NumberStart(text);
  int32_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc()) return false;
  v = value;
  return true;
}
