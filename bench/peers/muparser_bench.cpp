// The benchmark workloads evaluated by muparser, each against the same step
// hard-coded in C++ in the same run. Built and run by scripts/bench --peers.
#include <muParser.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Times the logistic, Henon, Clifford and Rossler steps twice, once through muparser and once as
// plain C++, and prints nanoseconds per step and their ratio. For each workload main builds a
// System and hands both loops to Seconds. Each timed loop sets its own starting point, so repeated
// runs do the same work. Results end in this volatile, so the optimizer cannot drop the loops.
volatile double gSink;

// Keeps the fastest of three runs, which filters out interruptions and the first Eval, where
// muparser still has to parse the formula.
double Seconds(const std::function<void()>& f) {
  double best = 1e30;
  for (int r = 0; r < 3; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// One parser per formula over shared variables; a step evaluates all, then assigns.
struct System {
  // The parsers hold the addresses of vars and k, so a System must stay where it was built: the
  // parsers of a copy would still read the old object's members.
  std::vector<mu::Parser> parsers;
  double vars[3] = {0, 0, 0};
  // A variable rather than a constant, so the sweep can change it without setting the expression
  // again.
  double k = 0;
  bool flow;
  System(std::vector<std::string> exprs, std::vector<std::pair<std::string, double>> consts,
         bool isFlow)
      : parsers(exprs.size()), flow(isFlow) {
    for (size_t i = 0; i < exprs.size(); ++i) {
      mu::Parser& p = parsers[i];
      p.DefineVar("x", &vars[0]);
      p.DefineVar("y", &vars[1]);
      p.DefineVar("z", &vars[2]);
      p.DefineVar("k", &k);
      for (auto& [n, v] : consts) p.DefineConst(n, v);
      p.SetExpr(exprs[i]);
    }
  }
  void Step(double dt) {
    // Holds at most three formulas. For Henon at (0.1, 0.1) the new x is 1.086 and y must become
    // 0.1 * 0.3 = 0.03; assigning x first would give 0.3258.
    double next[3];
    for (size_t i = 0; i < parsers.size(); ++i) next[i] = parsers[i].Eval();
    for (size_t i = 0; i < parsers.size(); ++i) vars[i] = flow ? vars[i] + dt * next[i] : next[i];
  }
};

void Print(const char* name, double peer, double native) {
  std::printf("  %-22s muparser %8.2f ns/step  native %6.2f ns/step  %6.2fx\n", name, peer, native,
              peer / native);
}

}  // namespace

int main() {
  constexpr double dt = 0.01;
  {  // logistic sweep, 1000 columns x (100 + 1000) steps
    System s({"x*(1+k*(1-x))"}, {}, false);
    std::vector<double> rec(1000);
    const double steps = 1000.0 * 1100;
    const double peer = Seconds([&] {
      for (int c = 0; c < 1000; ++c) {
        // Goes from 2.8 at c = 0 to 3.9988 at c = 999; the native loop computes k the same way.
        s.k = ((4.0 - 2.8) / 1000) * c + 2.8;
        s.vars[0] = 0.1;
        for (int i = 0; i < 100; ++i) s.Step(dt);
        for (int i = 0; i < 1000; ++i) {
          s.Step(dt);
          rec[size_t(i)] = s.vars[0];
        }
        gSink = rec[999];
      }
    });
    const double native = Seconds([&] {
      for (int c = 0; c < 1000; ++c) {
        const double k = ((4.0 - 2.8) / 1000) * c + 2.8;
        double x = 0.1;
        for (int i = 0; i < 100; ++i) x = x * (1 + k * (1 - x));
        for (int i = 0; i < 1000; ++i) rec[size_t(i)] = x = x * (1 + k * (1 - x));
        gSink = rec[999];
      }
    });
    Print("logistic sweep", peer * 1e9 / steps, native * 1e9 / steps);
  }
  constexpr int kSteps = 10000000;
  struct Orbit {
    const char* name;
    std::vector<std::string> exprs;
    std::vector<std::pair<std::string, double>> consts;
    bool flow;
    std::vector<double> start;
    // The constants, and 0.01 for dt in the flow, are written into these functions, so a change to
    // consts or dt must be repeated there.
    void (*native)(double*);
  };
  const Orbit orbits[] = {
      {"Henon", {"y+1-a*x^2", "x*b"}, {{"a", 1.4}, {"b", 0.3}}, false, {0.1, 0.1},
       [](double* p) {
         const double x = p[0], y = p[1];
         p[0] = y + 1 - 1.4 * (x * x);
         p[1] = x * 0.3;
       }},
      {"Clifford", {"sin(a*y)+c*cos(a*x)", "sin(b*x)+d*cos(b*y)"},
       {{"a", -1.4}, {"b", 1.6}, {"c", 1.0}, {"d", 0.7}}, false, {0.1, 0.1},
       [](double* p) {
         const double x = p[0], y = p[1];
         p[0] = std::sin(-1.4 * y) + 1.0 * std::cos(-1.4 * x);
         p[1] = std::sin(1.6 * x) + 0.7 * std::cos(1.6 * y);
       }},
      {"Rossler", {"-y-z", "x+a*y", "b+z*(x-c)"}, {{"a", 0.2}, {"b", 0.2}, {"c", 5.7}}, true,
       {1.0, 1.0, 1.0},
       [](double* p) {
         const double x = p[0], y = p[1], z = p[2];
         p[0] = x + 0.01 * (-y - z);
         p[1] = y + 0.01 * (x + 0.2 * y);
         p[2] = z + 0.01 * (0.2 + z * (x - 5.7));
       }},
  };
  for (const Orbit& o : orbits) {
    System s(o.exprs, o.consts, o.flow);
    const double peer = Seconds([&] {
      for (size_t i = 0; i < o.start.size(); ++i) s.vars[i] = o.start[i];
      for (int k = 0; k < kSteps; ++k) s.Step(dt);
      gSink = s.vars[0];
    });
    const double native = Seconds([&] {
      // The maps give two start values; the third slot is then 0 and their native steps leave it
      // alone.
      double p[3] = {o.start[0], o.start[1], o.start.size() > 2 ? o.start[2] : 0};
      for (int k = 0; k < kSteps; ++k) o.native(p);
      gSink = p[0];
    });
    Print(o.name, peer * 1e9 / kSteps, native * 1e9 / kSteps);
  }
  return 0;
}
