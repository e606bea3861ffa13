#include "engine/sweep.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "formula/jit.h"
#include "support/model_fixture.h"
#include "view/drawing.h"
#include "view/iterate.h"
#include "engine/pool.h"

namespace {

// A surface of pixels, taller than the views below so that rows beyond a view's
// height show; column writes on request.
class GridDC : public DC {
 public:
  GridDC(int w, int h, bool columns) : w_(w), h_(h), columns_(columns), px_(size_t(w * h), kWhite) {}
  void SetPixel(int x, int y, COLORREF c) override {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[size_t(y * w_ + x)] = c;
  }
  COLORREF SelectPen(COLORREF c) override { return c; }
  void MoveTo(int, int) override {}
  void LineTo(int, int) override {}
  void TextOut(int, int, const char*) override {}
  int SetROP2(int m) override { return m; }
  void FillWhite() override { std::fill(px_.begin(), px_.end(), kWhite); }
  bool HasColumnWrites() const override { return columns_; }
  const std::vector<COLORREF>& pixels() const { return px_; }

 private:
  int w_, h_;
  bool columns_;
  std::vector<COLORREF> px_;
};

struct SweepCase {
  const char* name;
  std::vector<const char*> formulas;
  uint16_t coor, width, height;
  double varMin, varMax;
  uint32_t uf, points;
  unsigned threads;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

// What a run leaves behind besides the picture.
struct End {
  double constant, point0, cellX;
  uint16_t progress;
  bool operator==(const End& o) const {
    return std::memcmp(this, &o, sizeof(double) * 3) == 0 && progress == o.progress;
  }
};

class SweepTest : public ModelTest, public ::testing::WithParamInterface<SweepCase> {
 protected:
  ViewState& Open(const SweepCase& c) {
    MakeAttractor(c.formulas, {{'a', 0.0}});
    ViewState& v = OpenView(kViewBifurcation, c.width, c.height);
    v.wCoor1 = c.coor;
    v.dwUF = c.uf;
    v.dwNumPoints = c.points;
    representation& r = Attractor[v.wAttr].repr[v.wWin];
    r.dConMin = 2.5;
    r.dConMax = 4.0;
    r.dVarMin = c.varMin;
    r.dVarMax = c.varMax;
    return v;
  }
  End Finish(const ViewState& v) {
    const attraktor& a = Attractor[v.wAttr];
    return End{GETVALUE(a.hVarConstList, 'a'), a.dPoint[0], GETVALUE(a.hVarConstList, 'x'),
               v.wProgress};
  }
  // The reference: the whole run one column per tick on dc; what it leaves behind.
  End TickRun(ViewState& v, DC& dc) {
    EXPECT_TRUE(StartRun(v, dc));
    for (int n = 0; !DrawTick(v, dc) && n < 10000; ++n) {
    }
    const End end = Finish(v);
    StopRun(v);
    return end;
  }
};

TEST_P(SweepTest, WholeSweepOnThreadsDrawsTheTickByTickPicture) {
  const SweepCase& c = GetParam();
  ViewState& v = Open(c);
  const int surfaceH = c.height + 40;
  // One column per tick, every value set pixel by pixel.
  GridDC ticks(c.width, surfaceH, false);
  const End tickEnd = TickRun(v, ticks);
  // The whole sweep at once, with column writes, on the vector code of every
  // instruction set the processor has (lanes and mapping).
  std::vector<jit::LaneIsa> isas = {jit::LaneIsa::kNone};
  for (jit::LaneIsa isa : {jit::LaneIsa::kSse2, jit::LaneIsa::kAvx2, jit::LaneIsa::kAvx512})
    if (isa <= jit::LaneIsaHere()) isas.push_back(isa);
  for (jit::LaneIsa isa : isas) {
    SCOPED_TRACE("vector code " + std::to_string(int(isa)));
    jit::LimitLaneIsa(isa);
    GridDC whole(c.width, surfaceH, true);
    ASSERT_TRUE(StartRun(v, whole));
    EXPECT_TRUE(DrawWholeSweep(v, whole, c.threads));
    EXPECT_EQ(v.wProgress, c.width);
    EXPECT_TRUE(DrawTick(v, whole));  // the tick after the last column ends the run
    const End wholeEnd = Finish(v);
    StopRun(v);
    EXPECT_TRUE(wholeEnd == tickEnd);
    EXPECT_TRUE(ticks.pixels() == whole.pixels());
    size_t red = 0;
    for (COLORREF p : whole.pixels()) red += p == RGB(255, 0, 0);
    EXPECT_GE(red, size_t(c.width));  // a picture, not two empty ones
  }
  jit::LimitLaneIsa(jit::LaneIsa::kAvx512);
}

// A sweep stopped part way has drawn a prefix of the columns, and the ticks that
// follow finish the same picture and state. The stop may come after the workers
// have done every column (a fast machine, or one busy elsewhere), so the size of the
// prefix is not fixed: only that it is one.
TEST_F(SweepTest, StoppedSweepLeavesAPrefixTheTicksFinish) {
  const SweepCase c{"logistic", {"x=a*x*(1-x)"}, 0, 200, 60, 0, 1, 30, 20000, 4};
  ViewState& v = Open(c);
  GridDC ticks(c.width, c.height, false);
  const End tickEnd = TickRun(v, ticks);
  GridDC whole(c.width, c.height, true);
  ASSERT_TRUE(StartRun(v, whole));
  unsigned polls = 0;
  const bool finished = DrawWholeSweep(v, whole, c.threads, [&](unsigned done) {
    EXPECT_LE(done, c.width);
    return ++polls >= 1;
  });
  EXPECT_GE(polls, 1u);
  const int drawn = v.wProgress;
  if (finished) {
    EXPECT_EQ(drawn, c.width);
  } else {
    EXPECT_LT(drawn, c.width);
  }
  for (int x = drawn; x < c.width; ++x)
    for (int y = 0; y < c.height; ++y) ASSERT_EQ(whole.pixels()[size_t(y * c.width + x)], kWhite);
  while (!DrawTick(v, whole)) {
  }
  EXPECT_TRUE(Finish(v) == tickEnd);
  StopRun(v);
  EXPECT_TRUE(ticks.pixels() == whole.pixels());
}

// A sweep whose columns each take billions of steps cannot finish any before the
// first poll, which comes at once: asked to stop there, it stops in the columns in
// hand and draws none of them. (Its one block of lanes takes seconds; a band,
// unlike the whole sweep, leaves no last column to the ticks.)
TEST_F(SweepTest, StopAtTheFirstPollEndsColumnsInHand) {
  const SweepCase c{"logistic", {"x=a*x*(1-x)"}, 0, kLanes, 30, 0, 1, 1u << 31, 1000, 2};
  ViewState& v = Open(c);
  GridDC band(c.width, c.height, true);
  ASSERT_TRUE(StartRun(v, band));
  unsigned polls = 0;
  const bool finished = DrawSweepBand(v, band, c.width, c.threads, [&](unsigned) { return ++polls >= 1; });
  const int drawn = v.wProgress;
  EXPECT_FALSE(finished);
  EXPECT_LT(drawn, c.width);
  EXPECT_GE(polls, 1u);  // more while the workers end their pieces on a busy machine
  for (COLORREF p : band.pixels()) ASSERT_EQ(p, kWhite);
  StopRun(v);
}

// The system may refuse threads (a process or container limit): the sweep runs on
// those it got, down to the calling thread alone, and draws the same picture. Under
// ctest each test has its own process, so the pool starts empty here.
TEST_F(SweepTest, ThreadsTheSystemRefusesAreDoneWithout) {
  const SweepCase c{"logistic", {"x=a*x*(1-x)"}, 0, 120, 60, 0, 1, 30, 2000, 64};
  ViewState& v = Open(c);
  GridDC ticks(c.width, c.height, false);
  const End tickEnd = TickRun(v, ticks);
  for (unsigned allowed : {0u, 2u}) {
    unsigned refusals = 0;
    SetPoolThreadStartHook([&](unsigned index) {
      if (index >= allowed) {
        ++refusals;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
    });
    GridDC whole(c.width, c.height, true);
    ASSERT_TRUE(StartRun(v, whole));
    unsigned polls = 0;
    EXPECT_TRUE(DrawWholeSweep(v, whole, c.threads, [&](unsigned) { return ++polls, false; }));
    EXPECT_GE(polls, 1u);
    EXPECT_TRUE(DrawTick(v, whole));
    EXPECT_TRUE(Finish(v) == tickEnd) << allowed;
    StopRun(v);
    EXPECT_TRUE(ticks.pixels() == whole.pixels()) << allowed;
    EXPECT_GE(refusals, 1u);
  }
  SetPoolThreadStartHook({});
}

INSTANTIATE_TEST_SUITE_P(
    Views, SweepTest,
    ::testing::Values(
        // Columns not a multiple of the lanes; more threads than blocks of them.
        SweepCase{"logistic", {"x=a*x*(1-x)"}, 0, 97, 60, 0, 1, 30, 200, 16},
        // Two coordinates, the second shown, rows above and below the window.
        SweepCase{"henon", {"x=y+1-a/3*x^2", "y=x*0.3"}, 1, 70, 50, -0.3, 0.3, 10, 300, 3},
        // A shown coordinate beyond the formulas keeps its start value.
        SweepCase{"beyond", {"x=a*x*(1-x)"}, 4, 33, 40, -1, 1, 5, 20, 2},
        // Values just below the window (row 0 by truncation) and just past it.
        SweepCase{"edges", {"x=a*x*(1-x)"}, 0, 50, 60, 0.005, 0.995, 30, 400, 4},
        // Orbits that overflow to infinity, then NaN: no pixel, the rest unchanged.
        SweepCase{"overflow", {"x=x*x*a-x*x*a+x*a+1"}, 0, 40, 30, -1, 1000, 5, 400, 4},
        // Functions called from the lanes; one thread.
        SweepCase{"sine", {"x=a*sin(x)+cos(a*x)^3"}, 0, 40, 64, -4, 4, 20, 100, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
