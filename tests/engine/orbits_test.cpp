#include "engine/orbits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/model_fixture.h"
#include "support/recording_dc.h"
#include "view/drawing.h"
#include "view/iterate.h"
#include "engine/pool.h"

namespace {

struct OrbitCase {
  const char* name;
  uint16_t type, mode;
  int starts;  // orbits
  uint32_t points;
  unsigned threads;
};

void PrintTo(const OrbitCase& c, std::ostream* os) { *os << c.name; }

// What a run leaves behind besides the picture.
struct End {
  std::vector<double> points;
  double x, y, z;
  bool operator==(const End& o) const {
    return points.size() == o.points.size() &&
           std::memcmp(points.data(), o.points.data(), points.size() * sizeof(double)) == 0 &&
           std::memcmp(&x, &o.x, 3 * sizeof(double)) == 0;
  }
};

class OrbitsTest : public ModelTest, public ::testing::WithParamInterface<OrbitCase> {
 protected:
  ViewState& Open(const OrbitCase& c) {
    MakeAttractor({"x=sin(a*y)+z*cos(a*x)", "y=sin(b*x)+0.7*cos(b*y)", "z=x*y-1"},
                  {{'a', -1.4}, {'b', 1.6}});
    attraktor& a = Attractor[ActAttraktor];
    a.wNumStart = uint16_t(c.starts - 1);
    for (int s = 0; s < c.starts; ++s)
      for (int i = 0; i < 3; ++i) a.dStart[s * kCoords + i] = 0.1 + 0.01 * s + 0.001 * i;
    ViewState& v = OpenView(c.type, 120, 90);
    v.wMode = c.mode;
    v.dwNumPoints = c.points;
    if (c.type == kView2D) {
      representation& r = a.repr[v.wWin];
      r.dConMin = r.dVarMin = -2.5;
      r.dConMax = r.dVarMax = 2.5;
    }
    return v;
  }
  static End Finish(const ViewState& v) {
    const attraktor& a = Attractor[v.wAttr];
    return End{std::vector<double>(a.dPoint, a.dPoint + kMaxStarts * kCoords),
               GETVALUE(a.hVarConstList, 'x'), GETVALUE(a.hVarConstList, 'y'),
               GETVALUE(a.hVarConstList, 'z')};
  }
};

}  // namespace

// The orbits on threads draw the calls of the tick-by-tick run, in its order,
// and leave the points and the variables as it does; stopped part way, the ticks
// finish the same run.
TEST_P(OrbitsTest, WholeRunOnThreadsIsTheTickByTickRun) {
  const OrbitCase& c = GetParam();
  ViewState& v = Open(c);
  RecordingDC ticks;
  ASSERT_TRUE(StartRun(v, ticks));
  for (int n = 0; !DrawTick(v, ticks) && n < 1000000; ++n) {
  }
  const End tickEnd = Finish(v);
  StopRun(v);

  // Refused: the system gives only the first thread, so (with more than one
  // worker) nothing runs on threads and the ticks draw it all.
  enum Way { kWhole, kStopped, kRefused };
  for (Way way : {kWhole, kStopped, kRefused}) {
    const bool stopped = way == kStopped;
    SCOPED_TRACE(way == kWhole ? "whole" : stopped ? "stopped, then ticks" : "threads refused");
    if (way == kRefused)
      SetPoolThreadStartHook([](unsigned index) {
        if (index > 0)
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      });
    RecordingDC whole;
    ASSERT_TRUE(StartRun(v, whole));
    int polls = 0;
    const bool ended = DrawWholeOrbits(v, whole, c.threads, [&] { return stopped && ++polls == 1; });
    SetPoolThreadStartHook({});
    const bool oneWorker = c.starts == 1 || c.threads == 1;
    EXPECT_EQ(ended, way == kWhole || (way == kRefused && oneWorker));
    if (!ended) {
      EXPECT_LT(v.dwActPoint, v.dwNumPoints);
    }
    while (!DrawTick(v, whole)) {
    }
    EXPECT_TRUE(Finish(v) == tickEnd);
    StopRun(v);
    ASSERT_EQ(whole.calls.size(), ticks.calls.size());
    EXPECT_TRUE(whole.calls == ticks.calls);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Views, OrbitsTest,
    ::testing::Values(
        // More orbits than threads, pieces not a multiple of anything.
        OrbitCase{"plane", kView2D, kModePoints, 5, 20001, 2},
        OrbitCase{"one", kView2D, kModePoints, 1, 20001, 4},
        OrbitCase{"all", kView2D, kModePoints, 8, 20000, 0},
        // 3D, its first tick drawing the cube.
        OrbitCase{"solid", kView3D, kModeCube, 3, 20001, 3}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Held ticks (EngineHold, as a view's timer event and a render's tick loop run
// them) against ticks that load the step state every time.
class HeldTicksTest : public OrbitsTest {};

struct TickRun {
  std::vector<std::string> calls;
  End end;
};

}  // namespace

// The same calls and end state; a constant changed between two holds takes
// effect at the next tick, as it does for ticks that load every time.
TEST_P(HeldTicksTest, HeldTicksAreTheTicks) {
  const OrbitCase& c = GetParam();
  ViewState& v = Open(c);
  value* list = Attractor[v.wAttr].lpVarConstList;
  auto run = [&](bool held) {
    RecordingDC dc;
    EXPECT_TRUE(StartRun(v, dc));
    list = Attractor[v.wAttr].lpVarConstList;
    list['a' - 'a'].dValue = -1.4;
    v.wCon = 'b';  // a bifurcation view sweeps b
    for (int event = 0; event < 100000; ++event) {
      if (event == 5) list['a' - 'a'].dValue = -1.3;  // between two events
      std::optional<EngineHold> hold;
      if (held) hold.emplace(v.wAttr);
      bool ended = false;
      for (int n = 0; n < 7 && !ended; ++n) ended = DrawTick(v, dc);
      if (ended) break;
    }
    TickRun r{dc.calls, Finish(v)};
    StopRun(v);
    return r;
  };
  const TickRun loaded = run(false), held = run(true);
  ASSERT_EQ(held.calls.size(), loaded.calls.size());
  EXPECT_TRUE(held.calls == loaded.calls);
  EXPECT_TRUE(held.end == loaded.end);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, HeldTicksTest,
    ::testing::Values(OrbitCase{"points", kView2D, kModePoints, 3, 5001, 1},
                      OrbitCase{"lines", kView2D, kModeLines, 2, 3001, 1},
                      OrbitCase{"polygons", kView2D, kModePolygons, 4, 301, 1},
                      OrbitCase{"cube", kView3D, kModeCube, 2, 3001, 1},
                      // Each column sets the swept constant: the engines' own
                      // change to the list inside a hold.
                      OrbitCase{"bifurcation", kViewBifurcation, kModePoints, 1, 30, 1}),
    [](const auto& info) { return std::string(info.param.name); });
