#include "engine/density.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/model_fixture.h"
#include "view/3d.h"
#include "view/mapping.h"
#include "engine/pool.h"
#include "engine/splat.h"

namespace {

class DensityTest : public ModelTest {
 protected:
  // The job of v; a job refused fails the test.
  static DensityJob Job(const ViewState& v, const DensitySettings& s) {
    DensityJob job;
    std::string why;
    const bool made = MakeDensityJob(v, s, job, why);
    if (!made) throw std::runtime_error("no density job: " + why);
    return job;
  }
  std::vector<uint64_t> Run(const ViewState& v, const DensitySettings& s, uint64_t foldAt = 0,
                            bool shared = false) {
    DensityJob job = Job(v, s);
    if (foldAt) job.foldAt = foldAt;
    job.sharedCells = shared;
    DensityEngine engine;
    engine.Start(job);
    EXPECT_TRUE(engine.Wait());
    EXPECT_EQ(engine.StepsDone(), job.TotalSteps());
    std::vector<uint64_t> counts;
    engine.Snapshot(counts);
    EXPECT_EQ(counts.size(), size_t(job.cellsWide) * size_t(job.cellsHigh));
    return counts;
  }
};

// (x, y) -> (y, -x - y) has period 3 exactly: every orbit, on any number of
// workers, visits three cells equally often, and no count is lost, also when the
// workers' 32-bit cells are folded (here before every chunk, not every 2^32 hits;
// on one thread every chunk of every orbit goes through the same worker's fold).
TEST_F(DensityTest, PeriodThreeCycleFillsThreeCellsEqually) {
  ViewState& v = Open2D({"x=y", "y=-x-y"}, -2.05, 1.95, 1, 0);
  for (auto [threads, foldAt] :
       {std::pair{1u, 0u}, {2u, 0u}, {3u, 0u}, {2u, 1000u}, {1u, 1u}}) {
    DensitySettings s;
    s.width = s.height = 40;
    s.orbits = 3;
    s.threads = threads;
    s.steps = 3 * 3000;
    const std::vector<uint64_t> counts = Run(v, s, foldAt);
    std::vector<size_t> hit;
    for (size_t i = 0; i < counts.size(); ++i)
      if (counts[i]) hit.push_back(i);
    ASSERT_EQ(hit.size(), 3u) << threads << " threads, folded at " << foldAt;
    // (1, 0), (0, -1), (-1, 1): columns 30, 20, 10 and rows 20, 10, 30.
    EXPECT_EQ(hit, (std::vector<size_t>{10 * 40 + 20, 20 * 40 + 30, 30 * 40 + 10}));
    for (size_t i : hit) EXPECT_EQ(counts[i], 3000u) << threads << " threads, folded at " << foldAt;
  }
}

// Line splats of the same cycle: every step lays its side of the triangle,
// the whole length in the cells whatever the threads and folds.
TEST_F(DensityTest, PeriodThreeCycleLaysItsPerimeter) {
  ViewState& v = Open2D({"x=y", "y=-x-y"}, -2.05, 1.95, 1, 0);
  // In cells: (30.5, 20.5), (20.5, 10.5), (10.5, 30.5).
  const double perimeter = std::sqrt(200.0) + 2 * std::sqrt(500.0);
  for (auto [threads, foldAt] : {std::pair{1u, 0u}, {3u, 0u}, {2u, 100000u}, {1u, 1u}}) {
    DensitySettings s;
    s.width = s.height = 40;
    s.orbits = 3;
    s.threads = threads;
    s.steps = 3 * 3000;
    s.splat = DensitySplat::kLine;
    const std::vector<uint64_t> counts = Run(v, s, foldAt);
    const double units = double(std::accumulate(counts.begin(), counts.end(), uint64_t(0)));
    // 3000 steps each of three orbits, a third of the perimeter a step; a unit
    // or two of rounding per sample of at most one cell.
    EXPECT_NEAR(units / kLineUnit, 3000 * perimeter, 3 * 3000 * 24 * 2.0 / kLineUnit)
        << threads << " threads, folded at " << foldAt;
    // The middle of the first side, (25.5, 15.5), is on it; the triangle's inside is not.
    EXPECT_GT(counts[15 * 40 + 25], 0u);
    EXPECT_EQ(counts[22 * 40 + 20], 0u);
  }
}

// Weighted by time, each step of the cycle brings one unit's worth, however long
// its side: the sum is exact, whatever the threads.
TEST_F(DensityTest, TimeWeightedLinesBringOneUnitAStep) {
  ViewState& v = Open2D({"x=y", "y=-x-y"}, -2.05, 1.95, 1, 0);
  for (unsigned threads : {1u, 3u}) {
    DensitySettings s;
    s.width = s.height = 40;
    s.orbits = 3;
    s.threads = threads;
    s.steps = 3 * 3000;
    s.splat = DensitySplat::kLineTime;
    const std::vector<uint64_t> counts = Run(v, s);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), uint64_t(0)),
              uint64_t(3 * 3000) * kLineUnit)
        << threads << " threads";
  }
}

// Flows splat lines unless asked otherwise, maps points; a bifurcation view has
// no lines to lay.
TEST_F(DensityTest, SplatDefaultsByKindOfSystem) {
  const struct {
    std::vector<const char*> formulas;
    uint16_t type;
    DensitySplat splat;
    int lines;  // -1: refused, 1: by length, 2: by time
  } cases[] = {
      {{"x=y", "y=-x-y"}, kView2D, DensitySplat::kDefault, 0},
      {{"x=y", "y=-x-y"}, kView2D, DensitySplat::kLine, 1},
      {{"x'=y", "y'=-x"}, kView2D, DensitySplat::kDefault, 1},
      {{"x'=y", "y'=-x"}, kView2D, DensitySplat::kPoint, 0},
      {{"x=a*x*(1-x)"}, kViewBifurcation, DensitySplat::kDefault, 0},
      {{"x=a*x*(1-x)"}, kViewBifurcation, DensitySplat::kLine, -1},
      {{"x'=y", "y'=-x"}, kView2D, DensitySplat::kLineTime, 2},
      {{"x=a*x*(1-x)"}, kViewBifurcation, DensitySplat::kLineTime, -1},
  };
  for (const auto& c : cases) {
    ResetModel();
    MakeAttractor(c.formulas, {{'a', 3.5}});
    ViewState& v = OpenView(c.type, 20, 20);
    DensitySettings s;
    s.width = s.height = 20;
    s.splat = c.splat;
    DensityJob job;
    std::string why;
    const bool made = MakeDensityJob(v, s, job, why);
    ASSERT_EQ(made, c.lines >= 0) << c.formulas[0] << ": " << why;
    if (made) {
      EXPECT_EQ(job.lines, c.lines >= 1) << c.formulas[0];
      EXPECT_EQ(job.weight == SplatWeight::kTime, c.lines == 2) << c.formulas[0];
    }
  }
}

// A large picture gets every worker, counting into one set of shared cells (4
// bytes a cell whatever the workers); a small one keeps a set of cells a worker.
TEST_F(DensityTest, LargePicturesShareTheirCellsWithEveryWorker) {
  const struct {
    uint16_t width, height;
    int supersample;
    unsigned threads;
    bool shared;
  } cases[] = {
      {800, 800, 1, 15, false}, {800, 800, 4, 15, true},     {8000, 6000, 1, 15, true},
      {16000, 12000, 1, 15, true}, {16000, 12000, 1, 1, true}, {2000, 2000, 1, 2, false},
  };
  MakeHenon();
  ViewState& v = OpenView(kView2D, 20, 20);
  for (const auto& c : cases) {
    DensitySettings s;
    s.width = c.width;
    s.height = c.height;
    s.supersample = c.supersample;
    s.threads = c.threads;
    const DensityJob job = Job(v, s);
    EXPECT_EQ(job.threads, c.threads) << c.width << "x" << c.height;
    EXPECT_EQ(job.sharedCells, c.shared) << c.width << "x" << c.height;
  }
}

// An idle attractor is locked for the copy only; one that a drawing view holds
// locked stays locked, so that view draws on.
TEST_F(DensityTest, JobLocksOnlyAnIdleAttractor) {
  ViewState& v = Open2D({"x=y", "y=-x-y"}, -2.05, 1.95, 1, 0);
  attraktor& a = Attractor[v.wAttr];
  DensitySettings s;
  s.width = s.height = 40;
  s.steps = 3000;
  DensityJob job;
  std::string why;
  ASSERT_EQ(a.bStatus, kIdle);
  ASSERT_EQ(a.lpVarConstList, nullptr);
  EXPECT_TRUE(MakeDensityJob(v, s, job, why)) << why;
  EXPECT_EQ(a.lpVarConstList, nullptr);

  a.bStatus = 1;  // a view draws
  LockAttractor(v.wAttr);
  EXPECT_TRUE(MakeDensityJob(v, s, job, why)) << why;
  EXPECT_NE(a.lpVarConstList, nullptr);
  UnlockAttractor(v.wAttr);
  a.bStatus = kIdle;
}

// When the system gives fewer threads than asked, those it gave count the same
// run; with none at all, Wait counts it on the calling thread.
TEST_F(DensityTest, RefusedThreadsCountTheSameRun) {
  ViewState& v = Open2D({"x=y", "y=-x-y"}, -2.05, 1.95, 1, 0);
  DensitySettings s;
  s.width = s.height = 40;
  s.orbits = 5;
  s.threads = 3;
  s.steps = 5 * 3001;
  const std::vector<uint64_t> whole = Run(v, s);
  for (unsigned given : {1u, 0u}) {
    SetPoolThreadStartHook([given](unsigned index) {
      if (index >= given)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    const std::vector<uint64_t> counts = Run(v, s);
    SetPoolThreadStartHook({});
    EXPECT_EQ(counts, whole) << given << " threads given";
  }
}

// With no thread at all a window counts the run in slices from its own timer:
// each slice comes back, paused ones count nothing, and the end is the same run.
TEST_F(DensityTest, WithoutThreadsSlicesCountTheSameRun) {
  ViewState& v = Open2D({"x=y+1-1.4*x^2", "y=0.3*x"}, -1.5, 1.5, 0.5, -0.5);
  DensitySettings s;
  s.width = s.height = 40;
  s.orbits = 5;
  s.threads = 3;
  s.steps = 5 * 200001;
  const std::vector<uint64_t> whole = Run(v, s);
  SetPoolThreadStartHook([](unsigned) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  DensityEngine engine;
  engine.Start(Job(v, s));
  SetPoolThreadStartHook({});
  ASSERT_TRUE(engine.CountsHere());
  EXPECT_FALSE(engine.Finished());
  engine.Pause();
  EXPECT_TRUE(engine.CountSlice(std::chrono::milliseconds(1)));
  EXPECT_EQ(engine.StepsDone(), 0u);
  engine.Resume();
  int slices = 0;
  while (engine.CountSlice(std::chrono::microseconds(100))) ++slices;
  EXPECT_GT(slices, 1) << "a slice is bounded, not the whole run";
  EXPECT_TRUE(engine.Finished());
  EXPECT_FALSE(engine.CountsHere());
  EXPECT_EQ(engine.StepsDone(), engine.StepsTotal());
  std::vector<uint64_t> counts;
  engine.Snapshot(counts);
  EXPECT_EQ(counts, whole);
}

// A 3D view counts where its projection puts the points: the period-3 cycle
// lifted off the plane gives three cells, each within two pixels of the view's
// own (which truncates the offsets toward zero, twice).
TEST_F(DensityTest, ThreeDViewCountsItsProjection) {
  const uint16_t w = MakeAttractor({"x=y", "y=-x-y", "z=z"});
  Attractor[w].dStart[0] = 1;
  Attractor[w].dStart[2] = 0.5;
  ViewState& v = OpenView(kView3D, 80, 60);
  LPTHREE t = Attractor[w].repr[v.wWin].lpThree;
  ROTATION(t, 'x', 0.3);
  DensitySettings s;
  s.width = 80;
  s.height = 60;
  s.orbits = 1;
  s.steps = 3000;
  const std::vector<uint64_t> counts = Run(v, s);
  PREPAREDRAWING(t);
  const double cycle[3][3] = {{1, 0, 0.5}, {0, -1, 0.5}, {-1, 1, 0.5}};
  size_t hit = 0;
  for (size_t i = 0; i < counts.size(); ++i) hit += counts[i] != 0;
  EXPECT_EQ(hit, 3u);
  for (const auto& p : cycle) {
    int kpix, ypix;
    ASSERT_TRUE(Map3D(t, 80, 60, p[0], p[1], p[2], kpix, ypix));
    uint64_t near = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const int x = kpix + dx, y = ypix + dy;
        if (x >= 0 && x < 80 && y >= 0 && y < 60) near += counts[size_t(y) * 80 + size_t(x)];
      }
    EXPECT_EQ(near, 1000u) << p[0] << "," << p[1];
  }
}

// Supersampling counts on a finer grid of cells, which the box filter sums.
TEST_F(DensityTest, SupersampledCountsSumToThePixelsOfTheGrid) {
  ViewState& v = Open2D({"x=y", "y=-x-y"}, -2.05, 1.95, 1, 0);
  DensitySettings s;
  s.width = s.height = 40;
  s.supersample = 3;
  s.orbits = 1;
  s.steps = 3000;
  const std::vector<uint64_t> counts = Run(v, s);
  ASSERT_EQ(counts.size(), size_t(120 * 120));
  EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), uint64_t(0)), 3000u);
  std::vector<uint32_t> pixels(40 * 40);
  ToneSettings tone;
  tone.map = FindColorMap("grey");
  ToneMap(counts.data(), 40, 40, 3, tone, pixels.data(), 40);
  EXPECT_EQ(pixels[10 * 40 + 20], 0xffffffffu);  // every hit counts, at full scale
  EXPECT_EQ(pixels[0], 0xff000000u);
}

// A bifurcation view counts each column's recorded values in its rows: the
// logistic map at a = 3.2 (period 2) fills two rows per column with equal counts.
TEST_F(DensityTest, BifurcationColumnsCountTheirRows) {
  MakeAttractor({"x=a*x*(1-x)"}, {{'a', 0.0}});
  ViewState& v = OpenView(kViewBifurcation, 32, 50);
  v.dwUF = 2000;
  representation& r = Attractor[v.wAttr].repr[v.wWin];
  r.dConMin = r.dConMax = 3.2;
  r.dVarMin = 0;
  r.dVarMax = 1;
  DensitySettings s;
  s.width = 32;
  s.height = 50;
  s.steps = 32 * 1000;
  s.threads = 2;
  for (bool shared : {false, true}) {
    const std::vector<uint64_t> counts = Run(v, s, 0, shared);
    for (int c = 0; c < 32; ++c) {
      std::vector<uint64_t> rows;
      for (int y = 0; y < 50; ++y)
        if (counts[size_t(y) * 32 + size_t(c)]) rows.push_back(counts[size_t(y) * 32 + size_t(c)]);
      EXPECT_EQ(rows, (std::vector<uint64_t>{500, 500})) << "column " << c << ", shared " << shared;
    }
  }
}

// The parts of a split run (tarvol-cli render --part) count their shares of the
// orbits or cell columns exactly as the whole run does: their counts and steps
// sum to the whole run's, with more parts than orbits too (empty shares).
TEST_F(DensityTest, PartsSumToTheWholeRun) {
  ViewState& henon = Open2D({"x=y+1-1.4*x^2", "y=0.3*x"}, -1.5, 1.5, 0, 0);
  MakeAttractor({"x=a*x*(1-x)"}, {{'a', 0.0}});
  ui.viewWidth = 37;
  ui.viewHeight = 20;
  const HWND h = NewView(kViewBifurcation);
  ASSERT_NE(h, 0);
  ViewState& bifu = *ui.viewState(h);
  bifu.dwUF = 50;
  representation& r = Attractor[bifu.wAttr].repr[bifu.wWin];
  r.dConMin = 2.8;
  r.dConMax = 4.0;
  r.dVarMin = 0;
  r.dVarMax = 1;
  struct Case {
    ViewState* v;
    uint16_t width, height;
    int supersample;
  } cases[] = {{&henon, 40, 40, 1}, {&bifu, 37, 20, 2}};
  for (const Case& c : cases)
    for (uint32_t parts : {1u, 3u, 7u, 10u}) {
      DensitySettings s;
      s.width = c.width;
      s.height = c.height;
      s.supersample = c.supersample;
      s.orbits = 7;
      s.transient = 10;
      s.steps = 7 * 1000 + 5;  // five orbits take a step more
      s.threads = 3;
      const std::vector<uint64_t> whole = Run(*c.v, s);
      std::vector<uint64_t> sum(whole.size(), 0);
      uint64_t steps = 0;
      for (uint32_t i = 0; i < parts; ++i) {
        s.part = i;
        s.parts = parts;
        const DensityJob job = Job(*c.v, s);
        if (job.endTask == job.firstTask) continue;  // nothing to count
        DensityEngine engine;
        engine.Start(job);
        ASSERT_TRUE(engine.Wait());
        steps += engine.StepsDone();
        std::vector<uint64_t> counts;
        engine.Snapshot(counts);
        for (size_t k = 0; k < sum.size(); ++k) sum[k] += counts[k];
      }
      EXPECT_EQ(sum, whole) << c.v->wType << " in " << parts << " parts";
      s.part = 0;
      s.parts = 1;
      EXPECT_EQ(steps, Job(*c.v, s).TotalSteps()) << c.v->wType << " in " << parts << " parts";
    }
}

// A run without an end goes on until stopped, and can be restarted.
TEST_F(DensityTest, EndlessRunStopsAndRestarts) {
  ViewState& v = Open2D({"x=1-1.4*x^2+y", "y=0.3*x"}, -1.5, 1.5, 0.1, 0.1);
  DensitySettings s;
  s.width = s.height = 40;
  s.steps = 0;
  s.threads = 2;
  DensityJob job = Job(v, s);
  EXPECT_EQ(job.TotalSteps(), 0u);
  DensityEngine engine;
  // Each worker's own cells, then shared ones.
  for (int round = 0; round < 2; ++round) {
    job.sharedCells = round == 1;
    engine.Start(job);
    // Snapshots while the workers run (paused now and then) hold at least every
    // step counted before them; the run goes on until the poll stops it.
    std::vector<uint64_t> counts;
    int polls = 0;
    engine.Wait([&] {
      const uint64_t before = engine.StepsDone();
      engine.Snapshot(counts);
      EXPECT_GE(std::accumulate(counts.begin(), counts.end(), uint64_t(0)), before);
      if (++polls % 3 == 0) {
        engine.Pause();
        engine.Resume();
      }
      return before > 200000;
    });
    EXPECT_TRUE(engine.Finished());
    EXPECT_GT(engine.StepsDone(), 200000u);  // many chunks of each orbit, not one
    engine.Snapshot(counts);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), uint64_t(0)), engine.StepsDone());
  }
}

// A window stops an old run on one pool thread while its closing stops the same
// engine on another: both return, the workers joined once.
TEST_F(DensityTest, StopFromTwoThreadsAtOnce) {
  ViewState& v = Open2D({"x=1-1.4*x^2+y", "y=0.3*x"}, -1.5, 1.5, 0.1, 0.1);
  DensitySettings s;
  s.width = s.height = 40;
  s.steps = 0;
  s.threads = 4;
  const DensityJob job = Job(v, s);
  for (int round = 0; round < 20; ++round) {
    DensityEngine engine;
    engine.Start(job);
    std::thread other([&] { engine.Stop(); });
    engine.Stop();
    other.join();
    EXPECT_TRUE(engine.Finished());
  }
}

}  // namespace

namespace {

// Runs body with TARVOL_NO_JIT set to `off`, restoring the variable after.
template <typename F>
void WithNoJit(const char* off, F body) {
  const char* old = std::getenv("TARVOL_NO_JIT");
  const std::string saved = old ? old : "";
  setenv("TARVOL_NO_JIT", off, 1);
  body();
  if (old)
    setenv("TARVOL_NO_JIT", saved.c_str(), 1);
  else
    unsetenv("TARVOL_NO_JIT");
}

}  // namespace

// However a worker groups its orbits (side by side in lanes, one at a time in
// pieces of steps, or a step per call on the compiled program), every orbit
// counts the same steps: the counts equal those of the compiled program on one
// thread, on any number of threads, also for orbits that leave the numbers part
// way through a chunk and steps that do not divide among the orbits.
TEST_F(DensityTest, OrbitsGroupedAnyWayCountTheSame) {
  const struct {
    const char* name;
    std::vector<const char*> formulas;
    uint16_t type;
    Integrator method;
    double dt, lo, hi;
    uint64_t steps;
  } cases[] = {
      {"Henon", {"x=1-1.4*x^2+y", "y=0.3*x"}, kView2D, Integrator::kEuler, 0, -1.5, 1.5, 300007},
      // Every orbit grows to infinity after some 70 000 steps, inside a chunk.
      {"escaping", {"x=1.01*x+y+a", "y=0.3*y"}, kView2D, Integrator::kEuler, 0, -3, 3, 1300007},
      {"Euler flow", {"x'=y", "y'=-x-0.1*y"}, kView2D, Integrator::kEuler, 0.01, -2, 2, 100001},
      {"RK4 flow", {"x'=y", "y'=-x-0.1*y"}, kView2D, Integrator::kRk4, 0.05, -2, 2, 100001},
      {"3D", {"x=y", "y=z", "z=0.5-0.9*x*x+0.2*y-0.3*z"}, kView3D, Integrator::kEuler, 0, 0, 0,
       90001},
  };
  for (const auto& c : cases)
  for (DensitySplat splat : {DensitySplat::kPoint, DensitySplat::kLine}) {
    SCOPED_TRACE(std::string(c.name) + (splat == DensitySplat::kLine ? ", lines" : ", points"));
    ResetModel();
    ViewState& v = OpenOver(c.type, c.formulas, c.lo, c.hi, 0.1, 0.2, 50, 40);
    if (c.type == kView3D) ROTATION(Attractor[v.wAttr].repr[v.wWin].lpThree, 'x', 0.4);
    DensitySettings s;
    s.width = 50;
    s.height = 40;
    s.orbits = 13;
    s.transient = 100;
    s.steps = c.steps;
    s.splat = splat;
    auto count = [&](unsigned threads, bool shared = false) {
      s.threads = threads;
      DensityJob job = Job(v, s);
      job.sharedCells = shared;
      job.integrator = c.method;
      if (c.dt > 0) job.dt = c.dt;
      DensityEngine engine;
      engine.Start(job);
      EXPECT_TRUE(engine.Wait());
      EXPECT_EQ(engine.StepsDone(), job.TotalSteps());
      std::vector<uint64_t> counts;
      // Shared cells handed over whole, as the command line takes them.
      if (shared)
        engine.TakeCounts(counts);
      else
        engine.Snapshot(counts);
      return counts;
    };
    std::vector<uint64_t> reference;
    WithNoJit("1", [&] { reference = count(1); });
    ASSERT_GT(std::accumulate(reference.begin(), reference.end(), uint64_t(0)), 0u);
    WithNoJit("0", [&] {
      for (unsigned threads : {1u, 2u, 5u, 13u}) EXPECT_EQ(count(threads), reference) << threads;
      // All workers into one set of cells.
      for (unsigned threads : {2u, 13u})
        EXPECT_EQ(count(threads, true), reference) << threads << ", shared";
    });
  }
}
