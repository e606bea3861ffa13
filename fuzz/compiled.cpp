// The compiled program and the machine code against COMPUTE: any formulas (up to ten
// lines parsed into one list, as for an attractor), any values, any start point,
// stepped on every path of a Stepper and in lanes. Every path must give the bits
// COMPUTE gives; NaNs count as equal, whatever their payload, since nothing can
// tell them apart (they are dropped at drawing time).
//
// Input: the formula lines, a zero byte, then little-endian doubles: the values of
// the letters a..z, the 10 coordinates of the start point and the step size of a
// flow; then one byte, the number of steps (0..63). What is missing is zero.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formula/formel.h"
#include "formula/stepper.h"

namespace {

bool Same(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Outcome {
  std::vector<double> point, record, variables;
};

bool Same(const Outcome& a, const Outcome& b) {
  const auto same = [](const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (!Same(x[i], y[i])) return false;
    return true;
  };
  return same(a.point, b.point) && same(a.record, b.record) && same(a.variables, b.variables);
}

// Takes n bytes from the binary part as a double, zero once it is used up.
struct Numbers {
  const uint8_t* p;
  size_t left;
  double Next() {
    uint8_t b[8] = {};
    const size_t n = left < 8 ? left : 8;
    std::memcpy(b, p, n);
    p += n;
    left -= n;
    double d;
    std::memcpy(&d, b, sizeof d);
    return d;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HVARCONSTLIST list = CREATEVARCONSTLIST();
  static HNODEBUFFER buffers[10] = {};
  LPVARCONSTLIST cells = VarConstCells(list);
  std::memset(cells, 0, kListBytes);

  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t textBytes = zero ? size_t(zero - data) : size;
  const std::string text(reinterpret_cast<const char*>(data), textBytes);
  Numbers numbers{data + textBytes + (zero ? 1 : 0), zero ? size - textBytes - 1 : 0};

  // The formulas, parsed as ReparseFormulas does; a failed one keeps its partial tree.
  StepSource source;
  std::vector<std::string> lines;
  for (size_t start = 0; start <= text.size() && lines.size() < 10;) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!buffers[i]) buffers[i] = CREATENODEBUFFER();
    std::vector<char> t(lines[i].begin(), lines[i].end());
    t.push_back(0);
    MAKETREE(t.data(), list, buffers[i]);
    source.trees[i] = NodeCells(buffers[i]);
    const char c = t[0];
    source.letters[i] = c >= 'a' && c <= 'z' ? c : 0;
    if (i == 0) source.flow = t[0] != 0 && t[1] == '\'';
  }
  source.count = int(lines.size());
  source.list = cells;
  for (int c = 0; c < 26; ++c) cells[c].dValue = numbers.Next();
  std::vector<double> start(size_t(source.count));
  for (int i = 0; i < 10; ++i) {
    const double v = numbers.Next();
    if (i < source.count) start[size_t(i)] = v;
  }
  const double dt = numbers.Next();
  const uint64_t steps = numbers.left ? numbers.p[0] % 64 : 1;

  // One step by the protocol of Calculate, COMPUTE on the list itself.
  std::vector<value> byHand(cells, cells + kListCells);
  std::vector<double> once = start;
  {
    for (int i = 0; i < source.count; ++i)
      if (source.letters[i]) byHand[size_t(source.letters[i] - 'a')].dValue = once[size_t(i)];
    double next[10];
    for (int i = 0; i < source.count; ++i)
      next[i] = COMPUTE(const_cast<LPNODE>(source.trees[i]), source.trees[i][0].wRight,
                        byHand.data());
    for (int i = 0; i < source.count; ++i)
      once[size_t(i)] = source.flow ? once[size_t(i)] + dt * next[i] : next[i];
  }

  Outcome outcomes[3];
  const StepPath paths[3] = {StepPath::kReference, StepPath::kCompiled, StepPath::kJit};
  for (int p = 0; p < 3; ++p) {
    Stepper stepper;
    stepper.Load(source, paths[p]);
    Outcome& o = outcomes[p];
    o.point = start;
    std::vector<double> first = start;
    stepper.Step(first.data(), dt);
    for (size_t i = 0; i < first.size(); ++i)
      if (!Same(first[i], once[i])) std::abort();
    o.record.assign(steps, 0.0);
    stepper.Load(source, paths[p]);
    stepper.Run(o.point.data(), dt, steps, o.record.data(), 0);
    std::vector<value> after(cells, cells + kListCells);
    stepper.StoreVariables(after.data());
    for (const value& v : after) o.variables.push_back(double{v.dValue});  // packed: copy first
  }
  if (!Same(outcomes[0], outcomes[1]) || !Same(outcomes[0], outcomes[2])) std::abort();

  // The lane form: lane l sweeps cell a over its own value, as a bifurcation sweep
  // does, and must step as a single point does with that value: the portable
  // lanes, and the machine code of every instruction set the processor runs.
  struct LaneRun {
    StepPath path;
    jit::LaneIsa isa;
  };
  std::vector<LaneRun> runs = {{StepPath::kCompiled, jit::LaneIsa::kNone}};
  for (jit::LaneIsa isa : {jit::LaneIsa::kSse2, jit::LaneIsa::kAvx2, jit::LaneIsa::kAvx512})
    if (isa <= jit::LaneIsaHere()) runs.push_back({StepPath::kJit, isa});
  for (const LaneRun& run : runs) {
    Stepper lanes;
    if (run.isa != jit::LaneIsa::kNone) jit::LimitLaneIsa(run.isa);
    lanes.Load(source, run.path);
    jit::LimitLaneIsa(jit::LaneIsa::kAvx512);
    double laneValues[kLanes];
    std::vector<double> points(size_t(source.count) * kLanes);
    for (int l = 0; l < kLanes; ++l) {
      laneValues[l] = cells[0].dValue + l;
      for (int i = 0; i < source.count; ++i) points[size_t(i) * kLanes + size_t(l)] = start[size_t(i)];
    }
    std::vector<double> record(steps * kLanes);
    lanes.RunLanes(points.data(), dt, steps, record.data(), 0, 0, laneValues);
    for (int l = 0; l < kLanes; l += 5) {
      Stepper single;
      single.Load(source, StepPath::kReference);
      single.SetCell(0, laneValues[l]);
      std::vector<double> point = start, rec(steps);
      single.Run(point.data(), dt, steps, rec.data(), 0);
      for (int i = 0; i < source.count; ++i)
        if (!Same(point[size_t(i)], points[size_t(i) * kLanes + size_t(l)])) std::abort();
      for (uint64_t k = 0; k < steps; ++k)
        if (!Same(rec[k], record[k * kLanes + size_t(l)])) std::abort();
    }
  }
  return 0;
}
