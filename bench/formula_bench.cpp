// One step of four attractors, interpreted by COMPUTE and hard-coded in C++, measured
// in the same run. Prints the ratio interpreted / native per attractor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "formula/formel.h"

namespace {

// An attractor as the program holds it: formulas parsed into one list.
struct System {
  HVARCONSTLIST list = CREATEVARCONSTLIST();
  std::vector<HNODEBUFFER> trees;
  std::vector<char> vars;
  bool flow = false;

  System(std::initializer_list<const char*> formulas,
         std::initializer_list<std::pair<char, double>> constants) {
    for (const char* f : formulas) {
      std::string text = f;
      trees.push_back(CREATENODEBUFFER());
      MAKETREE(text.data(), list, trees.back());
      vars.push_back(text[0]);
      flow = flow || text[1] == '\'';
    }
    for (auto [c, v] : constants) SETVALUE(list, c, v);
  }
  ~System() {
    for (auto t : trees) DELETENODEBUFFER(t);
    DELETEVARCONSTLIST(list);
  }

  // One step as the iteration engine takes it: bind, evaluate all, then assign.
  void Step(double* p, double dt) const {
    LPVARCONSTLIST cells = VarConstCells(list);
    const size_t n = trees.size();
    for (size_t i = 0; i < n; ++i) cells[vars[i] - 'a'].dValue = p[i];
    double next[10];
    for (size_t i = 0; i < n; ++i) {
      LPNODE t = NodeCells(trees[i]);
      next[i] = COMPUTE(t, t[0].wRight, cells);
    }
    for (size_t i = 0; i < n; ++i) p[i] = flow ? p[i] + dt * next[i] : next[i];
  }
};

constexpr double kDt = 0.01;

void Interpreted(benchmark::State& state, const System* s, std::vector<double> start) {
  std::vector<double> p = start;
  for (auto _ : state) {
    s->Step(p.data(), kDt);
    benchmark::DoNotOptimize(p.data());
  }
}

void HenonNative(double* p) {
  const double a = 1.4, b = 0.3, x = p[0], y = p[1];
  p[0] = y + 1 - a * (x * x);
  p[1] = x * b;
}
void LogisticNative(double* p) {
  const double k = 2.9, x = p[0];
  p[0] = x * (1 + k * (1 - x));
}
void CliffordNative(double* p) {
  const double a = -1.4, b = 1.6, c = 1.0, d = 0.7, x = p[0], y = p[1];
  p[0] = std::sin(a * y) + c * std::cos(a * x);
  p[1] = std::sin(b * x) + d * std::cos(b * y);
}
void RosslerNative(double* p) {
  const double a = 0.2, b = 0.2, c = 5.7, x = p[0], y = p[1], z = p[2];
  p[0] = x + kDt * (-y - z);
  p[1] = y + kDt * (x + a * y);
  p[2] = z + kDt * (b + z * (x - c));
}

void Native(benchmark::State& state, void (*step)(double*), std::vector<double> start) {
  std::vector<double> p = start;
  for (auto _ : state) {
    step(p.data());
    benchmark::DoNotOptimize(p.data());
  }
}

// Collects the time per iteration of every run to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> nsPerStep;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) nsPerStep[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const System henon({"x=y+1-a*x^2", "y=x*b"}, {{'a', 1.4}, {'b', 0.3}});
  const System logistic({"x=x*(1+k*(1-x))"}, {{'k', 2.9}});
  const System clifford({"x=sin(a*y)+c*cos(a*x)", "y=sin(b*x)+d*cos(b*y)"},
                        {{'a', -1.4}, {'b', 1.6}, {'c', 1.0}, {'d', 0.7}});
  const System rossler({"x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)"},
                       {{'a', 0.2}, {'b', 0.2}, {'c', 5.7}});
  const struct {
    const char* name;
    const System* system;
    void (*native)(double*);
    std::vector<double> start;
  } cases[] = {
      {"Henon", &henon, HenonNative, {0.1, 0.1}},
      {"Logistic", &logistic, LogisticNative, {0.1}},
      {"Clifford", &clifford, CliffordNative, {0.1, 0.1}},
      {"Rossler", &rossler, RosslerNative, {1.0, 1.0, 1.0}},
  };
  for (const auto& c : cases) {
    benchmark::RegisterBenchmark((std::string("COMPUTE/") + c.name).c_str(), Interpreted,
                                 c.system, c.start);
    benchmark::RegisterBenchmark((std::string("Native/") + c.name).c_str(), Native, c.native,
                                 c.start);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nInterpreted / native time per step (same run):\n");
  for (const auto& c : cases) {
    const double interp = reporter.nsPerStep[std::string("COMPUTE/") + c.name];
    const double native = reporter.nsPerStep[std::string("Native/") + c.name];
    if (native > 0) std::printf("  %-9s %6.2f  (%.1f ns vs %.1f ns)\n", c.name, interp / native,
                                interp, native);
  }
  benchmark::Shutdown();
  return 0;
}
