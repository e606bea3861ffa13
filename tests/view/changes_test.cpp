// The region and fit operations move the model's change signal on when they change
// a view's framing, and a view's run, whose variables pass through the list, does not.
#include "model/changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/model_fixture.h"
#include "support/recording_dc.h"
#include "view/drawing.h"
#include "view/framing.h"
#include "view/regionhistory.h"
#include "view/regionsteps.h"
#include "view/viewstate.h"

namespace {

// One case of the table below: run gets a freshly opened view, and moves says whether the model's
// generation must differ once run returns.
struct Operation {
  const char* name;
  bool moves;
  std::function<void(ViewState& v)> run;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// messages instead of the struct's raw bytes.
void PrintTo(const Operation& c, std::ostream* os) { *os << c.name; }

class ViewChangeSignal : public ModelTest, public ::testing::WithParamInterface<Operation> {};

TEST_P(ViewChangeSignal, MovesOnlyForAChange) {
  MakeHenon();
  ViewState& v = OpenView(kView2D, 64, 48);
  // Read after the model is made and the view opened, so that only what run does can count.
  const uint64_t before = ModelGeneration();
  // The CloseView case closes the view in here, so nothing after this call touches v.
  GetParam().run(v);
  // Only equal or different is compared: an operation that moves the generation several times
  // passes just as one that moves it once.
  EXPECT_EQ(ModelGeneration() != before, GetParam().moves);
}

// Shift and Zoom each have a twin that calls the same function with an argument that must change
// nothing. The names become test name suffixes, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Operations, ViewChangeSignal,
    ::testing::Values(
        Operation{"Shift", true, [](ViewState& v) { Translate(v.wAttr, v.wWin, 21); }},
        Operation{"NoShift", false, [](ViewState& v) { Translate(v.wAttr, v.wWin, 24); }},
        Operation{"Zoom", true, [](ViewState& v) { EXPECT_TRUE(Zoom2D(v.wAttr, v.wWin, 1, 0.5)); }},
        Operation{"RefusedZoom", false,
                  [](ViewState& v) { EXPECT_FALSE(Zoom2D(v.wAttr, v.wWin, 1, 0)); }},
        Operation{"ZoomBack", true,
                  [](ViewState& v) {
                    ViewRegion r = TakeRegion(v.wAttr, v.wWin);
                    // Lowering one bound by 1 makes the region differ from the one just taken, so
                    // restoring it is a real change.
                    r.dConMin -= 1;
                    RestoreRegion(v.wAttr, v.wWin, r);
                  }},
        Operation{"FitButton", true, [](ViewState& v) { JustifyFit(v.wAttr, v.wWin); }},
        Operation{"WholeRunFit", true,
                  [](ViewState& v) { EXPECT_TRUE(FitWholeRun(v.wAttr, v.wWin, 2000)); }},
        Operation{"CloseView", true, [](ViewState& v) { Close_Window(v.wAttr, v.wWin); }},
        Operation{"TakeRegion", false, [](ViewState& v) { (void)TakeRegion(v.wAttr, v.wWin); }},
        Operation{"RunTicks", false,
                  [](ViewState& v) {
                    RecordingDC dc;
                    // A failed ASSERT leaves only this lambda; the generation check in the test
                    // body still runs.
                    ASSERT_TRUE(StartRun(v, dc));
                    for (int i = 0; i < 20; ++i) DrawTick(v, dc);
                    StopRun(v);
                  }}),
    [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

// A bifurcation view's vertical fit too, and a sweep without a range leaves it be.
using BifurcationFitSignal = ModelTest;

TEST_F(BifurcationFitSignal, MovesOnlyWhenItFits) {
  MakeAttractor({"x=x*(1+k*(1-x))"}, {{'k', 2.5}});
  ViewState& v = OpenView(kViewBifurcation, 64, 48);
  uint64_t before = ModelGeneration();
  EXPECT_TRUE(FitBifurcationRange(v.wAttr, v.wWin, kFitButtonSweep));
  EXPECT_NE(ModelGeneration(), before);

  // Division by zero gives no finite x at k, so the fit has nothing to frame and must return
  // false.
  MakeAttractor({"x=k/0"}, {{'k', 2}});
  ViewState& nothing = OpenView(kViewBifurcation, 64, 48);
  // Read anew, because the first fit has already moved the generation past the earlier value.
  before = ModelGeneration();
  EXPECT_FALSE(FitBifurcationRange(nothing.wAttr, nothing.wWin, kFitButtonSweep));
  EXPECT_EQ(ModelGeneration(), before);
}

}  // namespace
