// Time per step of four workloads on every evaluation path, each against the same
// step hard-coded in C++ and measured in the same run:
//   logistic sweep: 1000 columns of a bifurcation sweep, 100 transient + 1000
//                   recorded steps each (the columns side by side in the lanes);
//   Henon, Clifford, Rossler: 10M steps of one orbit (lanes: 16 orbits side by side,
//                   time per orbit step).
// Prints ns per step and the ratio to the native loop. Each figure is the fastest
// of several repetitions.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "formula/formel.h"
#include "formula/isa.h"
#include "formula/jit.h"
#include "formula/stepper.h"

namespace {

volatile double gSink;  // keeps results alive

// An attractor as the program holds it: formulas parsed into one list.
struct System {
  HVARCONSTLIST list = CREATEVARCONSTLIST();
  std::vector<HNODEBUFFER> trees;
  std::vector<std::string> texts;
  System(std::initializer_list<const char*> formulas,
         std::initializer_list<std::pair<char, double>> constants) {
    for (const char* f : formulas) {
      texts.push_back(f);
      trees.push_back(CREATENODEBUFFER());
      MAKETREE(texts.back().data(), list, trees.back());
    }
    for (auto [c, v] : constants) SETVALUE(list, c, v);
  }
  ~System() {
    for (auto t : trees) DELETENODEBUFFER(t);
    DELETEVARCONSTLIST(list);
  }
  StepSource Source() const {
    StepSource s;
    s.count = int(trees.size());
    for (int i = 0; i < s.count; ++i) {
      s.trees[i] = NodeCells(trees[i]);
      s.letters[i] = texts[size_t(i)][0];
    }
    s.flow = texts[0][1] == '\'';
    s.list = VarConstCells(list);
    return s;
  }
  // One step through COMPUTE as Calculate takes it: bind, evaluate all, assign.
  void ComputeStep(double* p, double dt) const {
    LPVARCONSTLIST cells = VarConstCells(list);
    const size_t n = trees.size();
    for (size_t i = 0; i < n; ++i) cells[texts[i][0] - 'a'].dValue = p[i];
    double next[10];
    for (size_t i = 0; i < n; ++i) {
      LPNODE t = NodeCells(trees[i]);
      next[i] = COMPUTE(t, t[0].wRight, cells);
    }
    const bool flow = texts[0][1] == '\'';
    for (size_t i = 0; i < n; ++i) p[i] = flow ? p[i] + dt * next[i] : next[i];
  }
};

constexpr double kDt = 0.01;

struct Row {
  const char* path;
  double ns;
};

void Print(const char* workload, const std::vector<Row>& rows) {
  const double native = rows[0].ns;
  std::printf("%s\n", workload);
  for (const Row& r : rows)
    std::printf("  %-12s %8.2f ns/step  %6.2fx\n", r.path, r.ns, r.ns / native);
}

// --- the logistic sweep ---------------------------------------------------------

constexpr int kColumns = 1000, kTransient = 100, kRecorded = 1000;
constexpr double kKmin = 2.8, kKmax = 4.0;

double Column(int c) { return ((kKmax - kKmin) / kColumns) * c + kKmin; }

void SweepWorkload(int repeats) {
  const System s({"x=x*(1+k*(1-x))"}, {{'k', 2.9}});
  std::vector<double> record(kRecorded * kLanes);
  const double steps = double(kColumns) * (kTransient + kRecorded);
  std::vector<Row> rows;
  auto add = [&](const char* name, const std::function<void()>& f) {
    rows.push_back({name, BestSeconds(Clock::kWall, f, repeats) * 1e9 / steps});
  };
  add("native", [&] {
    for (int c = 0; c < kColumns; ++c) {
      const double k = Column(c);
      double x = 0.1;
      for (int i = 0; i < kTransient; ++i) x = x * (1 + k * (1 - x));
      for (int i = 0; i < kRecorded; ++i) record[size_t(i)] = x = x * (1 + k * (1 - x));
      gSink = record[kRecorded - 1];
    }
  });
  add("COMPUTE", [&] {
    for (int c = 0; c < kColumns; ++c) {
      SETVALUE(s.list, 'k', Column(c));
      double x = 0.1;
      for (int i = 0; i < kTransient; ++i) s.ComputeStep(&x, kDt);
      for (int i = 0; i < kRecorded; ++i) {
        s.ComputeStep(&x, kDt);
        record[size_t(i)] = x;
      }
      gSink = record[kRecorded - 1];
    }
  });
  for (StepPath path : {StepPath::kCompiled, StepPath::kJit}) {
    Stepper st;
    st.Load(s.Source(), path);
    if (st.Path() != path) continue;
    const bool jit = path == StepPath::kJit;
    add(jit ? "JIT" : "compiled", [&] {
      for (int c = 0; c < kColumns; ++c) {
        st.SetCell('k' - 'a', Column(c));
        double x = 0.1;
        st.Run(&x, kDt, kTransient);
        st.Run(&x, kDt, kRecorded, record.data(), 0);
        gSink = record[kRecorded - 1];
      }
    });
    add(jit ? "JIT lanes" : "lanes", [&] {
      for (int c0 = 0; c0 < kColumns; c0 += kLanes) {
        double k[kLanes], x[kLanes];
        for (int l = 0; l < kLanes; ++l) {
          k[l] = Column(std::min(c0 + l, kColumns - 1));
          x[l] = 0.1;
        }
        st.RunLanes(x, kDt, kTransient, nullptr, 0, 'k' - 'a', k);
        st.RunLanes(x, kDt, kRecorded, record.data(), 0, 'k' - 'a', k);
        gSink = record[kRecorded * kLanes - 1];
      }
    });
  }
  Print("logistic sweep, 1000 columns x (100 + 1000) steps", rows);
}

// --- one orbit of 10M steps -----------------------------------------------------

constexpr uint64_t kOrbitSteps = 10000000;

void OrbitWorkload(const char* name, const System& s, void (*native)(double*),
                   std::vector<double> start, int repeats) {
  const int n = int(start.size());
  std::vector<Row> rows;
  auto add = [&](const char* path, double perRun, const std::function<void()>& f) {
    rows.push_back({path, BestSeconds(Clock::kWall, f, repeats) * 1e9 / perRun});
  };
  const double steps = double(kOrbitSteps);
  add("native", steps, [&] {
    std::vector<double> p = start;
    for (uint64_t k = 0; k < kOrbitSteps; ++k) native(p.data());
    gSink = p[0];
  });
  add("COMPUTE", steps, [&] {
    std::vector<double> p = start;
    for (uint64_t k = 0; k < kOrbitSteps; ++k) s.ComputeStep(p.data(), kDt);
    gSink = p[0];
  });
  for (StepPath path : {StepPath::kCompiled, StepPath::kJit}) {
    Stepper st;
    st.Load(s.Source(), path);
    if (st.Path() != path) continue;
    const bool jit = path == StepPath::kJit;
    add(jit ? "JIT" : "compiled", steps, [&] {
      std::vector<double> p = start;
      st.Run(p.data(), kDt, kOrbitSteps);
      gSink = p[0];
    });
    // 16 orbits, from start points a little apart; the same number of point steps.
    add(jit ? "JIT lanes" : "lanes", steps, [&] {
      double points[10 * kLanes];
      for (int i = 0; i < n; ++i)
        for (int l = 0; l < kLanes; ++l) points[i * kLanes + l] = start[size_t(i)] + 1e-3 * l;
      st.RunLanes(points, kDt, kOrbitSteps / kLanes, nullptr, 0);
      gSink = points[0];
    });
  }
  Print(name, rows);
}

// What the exactness test of x^2 costs the JIT: Henon with x^2 against the same
// step written x*x (which needs no test), one orbit (the test by Dekker's
// product, or one FMA where the processor has AVX2) and 16 orbits in lanes (one
// FMA in vector registers).
void SquareCost(int repeats) {
  const System square({"x=y+1-a*x^2", "y=x*b"}, {{'a', 1.4}, {'b', 0.3}});
  const System product({"x=y+1-a*(x*x)", "y=x*b"}, {{'a', 1.4}, {'b', 0.3}});
  auto time = [&](const System& s, bool lanes) {
    Stepper st;
    st.Load(s.Source(), StepPath::kJit);
    if (st.Path() != StepPath::kJit) return 0.0;
    return BestSeconds(Clock::kWall, 
               [&] {
                 double p[2 * kLanes];
                 for (int l = 0; l < kLanes; ++l) p[l] = p[kLanes + l] = 0.1 + 1e-3 * l;
                 if (lanes) st.RunLanes(p, kDt, kOrbitSteps / kLanes, nullptr, 0);
                 else st.Run(p, kDt, kOrbitSteps);
                 gSink = p[0];
               },
               repeats) *
           1e9 / double(kOrbitSteps);
  };
  const double plain = time(product, false);
  if (plain == 0) return;
  const double squared = time(square, false);
  const double plainLanes = time(product, true), squaredLanes = time(square, true);
  // Below AVX2 (no FMA), the scalar test is Dekker's product.
  jit::LimitLaneIsa(jit::LaneIsa::kSse2);
  const double dekker = time(square, false);
  jit::LimitLaneIsa(jit::LaneIsa::kAvx512);
  std::printf("x^2 in the JIT, Henon, 10M steps (against x*x)\n");
  std::printf("  %-12s %8.2f ns/step  %8.2f ns/step  %6.2fx\n", "JIT", plain, squared,
              squared / plain);
  std::printf("  %-12s %8.2f ns/step  %8.2f ns/step  %6.2fx\n", "JIT, Dekker", plain, dekker,
              dekker / plain);
  std::printf("  %-12s %8.2f ns/step  %8.2f ns/step  %6.2fx\n", "JIT lanes", plainLanes,
              squaredLanes, squaredLanes / plainLanes);
}

void HenonNative(double* p) {
  const double a = 1.4, b = 0.3, x = p[0], y = p[1];
  p[0] = y + 1 - a * (x * x);
  p[1] = x * b;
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

// --- density orbits: 16 orbits counted into 800x800 cells ----------------------

// Clifford as the density window counts it: orbits stepped and each point binned.
// The rows: the hand loop (C library sin and cos), one Stepper::Step a point (how
// the density engine stepped its orbits), and the lane form with its record (16
// orbits a call, the math in vector kernels). The target: lanes at least 5x the
// steps a second of Step.
void DensityWorkload(int repeats) {
  const System s({"x=sin(a*y)+c*cos(a*x)", "y=sin(b*x)+d*cos(b*y)"},
                 {{'a', -1.4}, {'b', 1.6}, {'c', 1.0}, {'d', 0.7}});
  constexpr int kSide = 800;
  constexpr uint64_t kSteps = 4000000, kChunk = 256;  // point steps in all; lane chunk
  std::vector<uint32_t> cells(size_t(kSide) * kSide);
  auto bin = [&](double x, double y) {
    const double cx = (x + 2.5) * (kSide / 5.0), cy = (y + 2.5) * (kSide / 5.0);
    if (cx >= 0 && cx < kSide && cy >= 0 && cy < kSide) ++cells[size_t(cy) * kSide + size_t(cx)];
  };
  std::vector<Row> rows;
  auto add = [&](const char* path, const std::function<void()>& f) {
    rows.push_back({path, BestSeconds(Clock::kWall, f, repeats) * 1e9 / double(kSteps)});
  };
  add("native", [&] {
    for (int l = 0; l < kLanes; ++l) {
      double p[2] = {0.1 + 1e-3 * l, 0.1};
      for (uint64_t k = 0; k < kSteps / kLanes; ++k) {
        CliffordNative(p);
        bin(p[0], p[1]);
      }
    }
    gSink = cells[0];
  });
  Stepper st;
  st.Load(s.Source(), StepPath::kJit);
  add("Step", [&] {
    for (int l = 0; l < kLanes; ++l) {
      double p[2] = {0.1 + 1e-3 * l, 0.1};
      for (uint64_t k = 0; k < kSteps / kLanes; ++k) {
        st.Step(p, kDt);
        bin(p[0], p[1]);
      }
    }
    gSink = cells[0];
  });
  std::vector<double> record(kChunk * 2 * kLanes);
  auto lanes = [&] {
    double points[2 * kLanes];
    for (int l = 0; l < kLanes; ++l) points[l] = 0.1 + 1e-3 * l, points[kLanes + l] = 0.1;
    for (uint64_t k = 0; k < kSteps / kLanes; k += kChunk) {
      st.RunLanes(points, kDt, kChunk, record.data(), 0);
      // The record holds x; y is the second row of the points after each chunk
      // only, so this bins (x, x): the same work as binning (x, y).
      for (uint64_t j = 0; j < kChunk * kLanes; ++j) bin(record[j], record[j]);
    }
    gSink = cells[0];
  };
  const jit::LaneIsa best = jit::LaneIsaHere();
  for (jit::LaneIsa isa : {jit::LaneIsa::kSse2, jit::LaneIsa::kAvx2, jit::LaneIsa::kAvx512}) {
    if (isa > best) continue;
    jit::LimitLaneIsa(isa);
    st.Load(s.Source(), StepPath::kReference);  // made again for this set
    st.Load(s.Source(), StepPath::kJit);
    static std::string names[4];
    names[int(isa)] = std::string("lanes ") + isa::Name(isa);
    add(names[int(isa)].c_str(), lanes);
  }
  jit::LimitLaneIsa(jit::LaneIsa::kAvx512);
  Print("Clifford density, 16 orbits, 4M point steps into 800x800 cells", rows);
  const double step = rows[1].ns;
  for (size_t r = 2; r < rows.size(); ++r)
    std::printf("  %-12s %6.2fx the steps a second of Step\n", rows[r].path, step / rows[r].ns);
}

}  // namespace

// --native-sweep=C,UF,N: seconds of the native logistic sweep of C columns, each
// UF transient and N recorded steps, k from 1.8 to 3.0 (the tarvol-cli render
// workload of scripts/bench).
int NativeSweep(const char* workload) {
  int c = 0, uf = 0, n = 0;
  if (std::sscanf(workload, "%d,%d,%d", &c, &uf, &n) != 3 || c <= 0 || uf < 0 || n <= 0) return 2;
  std::vector<double> record(static_cast<size_t>(n));
  const double seconds = BestSeconds(Clock::kWall, 
      [&] {
        for (int col = 0; col < c; ++col) {
          const double k = ((3.0 - 1.8) / c) * col + 1.8;
          double x = 0.1;
          for (int i = 0; i < uf; ++i) x = x * (1 + k * (1 - x));
          for (int i = 0; i < n; ++i) record[size_t(i)] = x = x * (1 + k * (1 - x));
          gSink = record[size_t(n) - 1];
        }
      },
      3);
  std::printf("%.4f\n", seconds);
  return 0;
}

int main(int argc, char** argv) {
  int repeats = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--repeats=", 10) == 0) repeats = std::max(1, std::atoi(argv[i] + 10));
    if (std::strncmp(argv[i], "--native-sweep=", 15) == 0) return NativeSweep(argv[i] + 15);
  }
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--square") == 0) {  // the x^2 figures alone
      SquareCost(repeats);
      return 0;
    }
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--density") == 0) {  // the density figures alone
      DensityWorkload(repeats);
      return 0;
    }
  std::printf("JIT: %s\n", JitAvailable() ? "on" : "off (TARVOL_NO_JIT=1 or not built)");
  SweepWorkload(repeats);
  const System henon({"x=y+1-a*x^2", "y=x*b"}, {{'a', 1.4}, {'b', 0.3}});
  const System clifford({"x=sin(a*y)+c*cos(a*x)", "y=sin(b*x)+d*cos(b*y)"},
                        {{'a', -1.4}, {'b', 1.6}, {'c', 1.0}, {'d', 0.7}});
  const System rossler({"x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)"},
                       {{'a', 0.2}, {'b', 0.2}, {'c', 5.7}});
  OrbitWorkload("Henon, 10M steps", henon, HenonNative, {0.1, 0.1}, repeats);
  OrbitWorkload("Clifford, 10M steps", clifford, CliffordNative, {0.1, 0.1}, repeats);
  OrbitWorkload("Rossler, 10M steps", rossler, RosslerNative, {1.0, 1.0, 1.0}, repeats);
  SquareCost(repeats);
  DensityWorkload(repeats);
  return 0;
}
