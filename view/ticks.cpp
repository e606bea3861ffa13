#include "view/ticks.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/extern.h"
#include "view/mapping.h"

namespace {

// The value of tick k of steps m x 10^e, as a decimal is written: k*m / 10^-e for
// a negative e, so 3 steps of 0.1 are 0.3 and not 0.30000000000000004.
double TickValue(double k, int m, int e) {
  return e < 0 ? k * m / std::pow(10.0, -e) : k * m * std::pow(10.0, e);
}

// The text of v with `digits` after the point, in the C way whatever the locale.
std::string Written(double v, int digits, bool scientific) {
  char buf[64];
  const auto r = scientific
                     ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits)
                     : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
  std::string s(buf, r.ptr);
  // Trailing zeros of the mantissa, and a point left alone, go.
  const size_t e = s.find('e');
  std::string mantissa = s.substr(0, e), exponent = e == std::string::npos ? "" : s.substr(e);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  if (mantissa == "-0") mantissa = "0";
  return mantissa + exponent;
}

}  // namespace

std::vector<double> NiceTicks(double a, double b, int minTicks) {
  const double lo = std::min(a, b), hi = std::max(a, b), span = hi - lo;
  if (!std::isfinite(span) || !(span > 0)) return {};
  minTicks = std::max(minTicks, 2);
  // A range too narrow for its doubles to tell its ticks apart has none.
  if (span < 1e-12 * std::max(std::fabs(lo), std::fabs(hi))) return {};
  const int top = int(std::floor(std::log10(span))) + 1;
  static const int kSteps[] = {5, 2, 1};
  for (int e = top; e > top - 4; --e)
    for (int m : kSteps) {
      const double step = TickValue(1, m, e);
      // A tick on an edge stays in, whatever the division's last bit says.
      const double first = std::ceil(lo / step - 1e-9), last = std::floor(hi / step + 1e-9);
      if (last - first + 1 < minTicks) continue;
      std::vector<double> ticks;
      for (double k = first; k <= last; ++k) ticks.push_back(TickValue(k, m, e));
      return ticks;
    }
  return {};
}

std::vector<std::string> TickLabels(const std::vector<double>& ticks) {
  std::vector<std::string> out;
  if (ticks.empty()) return out;
  double largest = 0;
  for (double t : ticks) largest = std::max(largest, std::fabs(t));
  const double step = ticks.size() > 1 ? std::fabs(ticks[1] - ticks[0]) : std::max(largest, 1.0);
  const bool scientific = largest >= 1e6 || (largest > 0 && largest < 1e-4);
  for (int digits = 0; digits <= 17; ++digits) {
    out.clear();
    bool exact = true;
    for (double t : ticks) {
      // A zero that the sum of steps missed by a rounding is written as zero.
      const double v = std::fabs(t) < step * 1e-9 ? 0.0 : t;
      out.push_back(v == 0 ? std::string("0") : Written(v, digits, scientific));
      double back = 0;
      std::from_chars(out.back().data(), out.back().data() + out.back().size(), back);
      exact = exact && std::fabs(back - v) <= step * 1e-6;
    }
    if (exact) break;
  }
  return out;
}

namespace {

std::string Letter(const attraktor& a, uint16_t formula) {
  const char c = formula < kMaxFormulas ? a.formel[formula][0] : 0;
  return c ? std::string(1, c) : std::string();
}

}  // namespace

AxisTicks RangeTicks(double lo, double hi, uint16_t size, int spacing, std::string name) {
  AxisTicks out;
  out.name = std::move(name);
  if (size == 0) return out;
  const std::vector<double> values =
      NiceTicks(lo, hi, std::clamp(int(size) / std::max(spacing, 1), 2, 10));
  const std::vector<std::string> texts = TickLabels(values);
  for (size_t i = 0; i < values.size(); ++i) {
    // A tick on the range's edge may land a rounding outside it.
    const double x = AxisPosition(values[i], lo, hi - lo, size), slack = 1e-9 * size;
    if (!(x >= -slack && x <= size + slack)) continue;
    out.ticks.push_back({std::clamp(int(x), 0, int(size) - 1), texts[i]});
  }
  return out;
}

void ViewAxisNames(const ViewState& v, std::string& across, std::string& down) {
  across.clear();
  down.clear();
  if (v.wAttr >= kMaxAttractors) return;
  const attraktor& a = Attractor[v.wAttr];
  if (v.wType == kViewBifurcation) {
    if (v.wCon >= 'a' && v.wCon <= 'z') across = std::string(1, char(v.wCon));
    down = Letter(a, v.wCoor1);
  } else {
    across = Letter(a, v.wCoor1);
    down = Letter(a, v.wCoor2);
  }
}

bool ViewAxisTicks(const ViewState& v, uint16_t width, uint16_t height, AxisTicks& across,
                   AxisTicks& down) {
  if (v.wType == kView3D || v.wAttr >= kMaxAttractors || v.wWin >= kMaxViews) return false;
  const representation& r = Attractor[v.wAttr].repr[v.wWin];
  std::string acrossName, downName;
  ViewAxisNames(v, acrossName, downName);
  across = RangeTicks(r.dConMin, r.dConMax, width, kAcrossSpacing, acrossName);
  down = RangeTicks(r.dVarMin, r.dVarMax, height, kDownSpacing, downName);
  return true;
}
