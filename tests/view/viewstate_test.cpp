/*
 * Checks a view's life from creation to closing: the defaults of each type, the refusals, the use
 * of slots, and the start and stop of a run. The tests act through NewView, StartRun, StopRun and
 * the fixture's ui, then read the result from the shared Attractor table and from the calls that
 * ui records. A view is found by its window handle, and the same handle stands in its attractor's
 * slot. NewView takes no attractor, so a test makes the attractor first and the views after it.
 */
#include "view/viewstate.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/model_fixture.h"
#include "support/recording_dc.h"
#include "view/3d.h"

namespace {

constexpr HWND kCmdDlg = 700;
constexpr HWND kJustDlg = 701;

class ViewStateTest : public ModelTest {
 protected:
  uint16_t Make(std::initializer_list<const char*> formulas,
                std::initializer_list<std::pair<char, double>> constants = {}) {
    return MakeAttractor(formulas, constants);
  }
  uint16_t MakeHenon() {
    return Make({"x=y+1-a*x^2", "y=x*b", "z=z"}, {{'a', 1.4}, {'b', 0.3}});
  }
  // The handle must belong to an open view, since the pointer is dereferenced right after the
  // check.
  ViewState& View(HWND h) {
    ViewState* v = ui.viewState(h);
    EXPECT_NE(v, nullptr);
    return *v;
  }
  // Keeps just the recorded calls that begin with "item ", in their order. Searching backwards
  // from position 0 can match only at the start, so "command" and "update" entries drop out.
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (const std::string& c : ui.dialogCalls)
      if (c.rfind("item ", 0) == 0) out.push_back(c);
    return out;
  }
};

struct Defaults {
  uint16_t type;
  double conMin, conMax, varMin, varMax;
  uint16_t coor1, coor2, coor3;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Defaults. Without it a failing case would be shown as raw bytes.
void PrintTo(const Defaults& d, std::ostream* os) { *os << "view type " << d.type; }

class ViewDefaultsTest : public ViewStateTest, public ::testing::WithParamInterface<Defaults> {};

TEST_P(ViewDefaultsTest, NewViewHasTheDefaultsOfItsType) {
  const Defaults& d = GetParam();
  const uint16_t w = MakeHenon();
  // Set before NewView, because the new view is expected to take its pixel size from here.
  ui.viewWidth = 320;
  ui.viewHeight = 200;
  const HWND h = NewView(d.type);
  ASSERT_NE(h, 0);
  const ViewState& v = View(h);
  const attraktor& a = Attractor[w];
  EXPECT_EQ(v.wType, d.type);
  EXPECT_EQ(v.wAttr, w);
  EXPECT_EQ(v.wWin, 0);
  EXPECT_EQ(v.hwnd, h);
  EXPECT_EQ(a.hWindowHandle[0], h);
  EXPECT_EQ(v.dwNumPoints, 1000u);
  EXPECT_EQ(v.wMode, kModePoints);
  EXPECT_EQ(v.wRun, kIdle);
  EXPECT_EQ(v.dwActPoint, 0u);
  EXPECT_EQ(v.wDrag, 0);
  EXPECT_EQ(v.dwLT, 0u);
  EXPECT_EQ(v.dwRB, 0u);
  EXPECT_EQ(v.widthpix, 320);
  EXPECT_EQ(v.heightpix, 200);
  EXPECT_EQ(v.wCoor1, d.coor1);
  EXPECT_EQ(v.wCoor2, d.coor2);
  EXPECT_EQ(v.wCoor3, d.coor3);
  EXPECT_EQ(a.repr[0].dConMin, d.conMin);
  EXPECT_EQ(a.repr[0].dConMax, d.conMax);
  EXPECT_EQ(a.repr[0].dVarMin, d.varMin);
  EXPECT_EQ(a.repr[0].dVarMax, d.varMax);
  // Only a bifurcation view sweeps a constant, here 'a' out of a and b, and only it moves the
  // first start value, from 0 to 0.1.
  if (d.type == kViewBifurcation) {
    EXPECT_EQ(v.wCon, 'a');
    EXPECT_EQ(v.dwUF, 100u);
    EXPECT_EQ(a.dStart[0], 0.1);
  } else {
    EXPECT_EQ(v.wCon, 0);
    EXPECT_EQ(v.dwUF, 0u);
    EXPECT_EQ(a.dStart[0], 0.0);
  }
  if (d.type == kView3D) {
    ASSERT_NE(a.repr[0].h3DContext, nullptr);
    EXPECT_EQ(a.repr[0].lpThree, ThreeCells(a.repr[0].h3DContext));
    // The expected state is built by the same create and reset calls and compared byte by byte, so
    // a change to the reset needs no change here. This context belongs to no view, so the test
    // deletes it itself.
    H3DCONTEXT fresh = CREATE3DCONTEXT();
    RESET3DCONTEXT(fresh, 4);
    EXPECT_EQ(std::memcmp(fresh, a.repr[0].lpThree, sizeof(three)), 0);
    DELETE3DCONTEXT(fresh);
  } else {
    EXPECT_EQ(a.repr[0].h3DContext, nullptr);
    EXPECT_EQ(a.repr[0].lpThree, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, ViewDefaultsTest,
                         // Stored top row first: bifurcation and 2D views draw y up.
                         ::testing::Values(Defaults{kViewBifurcation, 1.9, 3.0, 1.35, 0.15, 0, 0, 0},
                                           Defaults{kView2D, -0.4, 1.3, 1.2, -0.5, 0, 1, 0},
                                           Defaults{kView3D, -1, 1, -1, 1, 0, 1, 2}));

TEST_F(ViewStateTest, BifurcationViewFromAFileKeepsTheStartPoint) {
  const uint16_t w = MakeHenon();
  Attractor[w].dStart[0] = 0.75;
  // With false as the second argument the start value stays at 0.75 instead of becoming 0.1, while
  // the swept constant is still chosen.
  const HWND h = NewView(kViewBifurcation, false);
  ASSERT_NE(h, 0);
  EXPECT_EQ(Attractor[w].dStart[0], 0.75);
  EXPECT_EQ(View(h).wCon, 'a');
}

TEST_F(ViewStateTest, NewViewRefusals) {
  struct Case {
    const char* what;
    bool attractor;
    bool constants;
    bool refuse;
    uint16_t type;
    const char* message;  // null: refused without a message
  } const cases[] = {
      {"no attractor", false, true, false, kView2D, "No attractor!"},
      {"no constants", true, false, false, kViewBifurcation, "This attractor has no constants!"},
      {"window refused", true, true, true, kView3D, "Can\u00b4t create new window!"},
      {"unknown type", true, true, false, 3, nullptr},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a count of one message means one from this case.
    ui.messages.clear();
    ui.refuseViews = c.refuse;
    int w = -1;
    // The formula x=x*x uses no constant letter, which gives an attractor without constants.
    // Without any attractor w stays -1 and the slot checks are skipped.
    if (c.attractor) w = c.constants ? MakeHenon() : Make({"x=x*x"});
    EXPECT_EQ(NewView(c.type), 0) << c.what;
    if (c.message) {
      ASSERT_EQ(ui.messages.size(), 1u) << c.what;
      EXPECT_EQ(ui.messages[0].text, c.message) << c.what;
      EXPECT_EQ(ui.messages[0].caption, "ERROR") << c.what;
    } else {
      EXPECT_TRUE(ui.messages.empty()) << c.what;
    }
    if (w >= 0) {
      // A refusal must leave no handle behind, even when the window itself was what failed.
      for (int s = 0; s < kMaxViews; ++s) EXPECT_EQ(Attractor[w].hWindowHandle[s], 0) << c.what;
      CloseAttractor(w);
    }
  }
  // A constant-free attractor still gets its 2D view.
  ui.refuseViews = false;
  Make({"x=x*x", "y=x"});
  EXPECT_NE(NewView(kView2D), 0);
}

TEST_F(ViewStateTest, FiveViewsThenRefusedAndAFreedSlotIsReused) {
  const uint16_t w = MakeHenon();
  std::snprintf(Attractor[w].name, kNameField, "Lorenz");
  const uint16_t types[] = {kViewBifurcation, kView2D, kView3D, kView2D, kView3D};
  HWND handles[kMaxViews];
  for (int s = 0; s < kMaxViews; ++s) {
    handles[s] = NewView(types[s]);
    ASSERT_NE(handles[s], 0) << s;
    EXPECT_EQ(Attractor[w].hWindowHandle[s], handles[s]);
  }
  const std::vector<std::string> expected = {
      "Lorenz: Bifurkation 0|0|0|1", "Lorenz: 2D Attractor 1|1|1|1", "Lorenz: 3D Attractor 2|2|2|1",
      "Lorenz: 2D Attractor 3|1|3|1", "Lorenz: 3D Attractor 4|2|4|1"};
  // In each title the first and third numbers follow the slot and the second follows the type: 0
  // bifurcation, 1 2D, 2 3D. The 2D view in slot 3 therefore reads 3|1|3|1.
  EXPECT_EQ(ui.createdViews, expected);
  EXPECT_TRUE(ui.messages.empty());

  EXPECT_EQ(NewView(kView2D), 0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Maximum number of open windows for this attractor reached!");
  EXPECT_EQ(ui.messages[0].caption, "ERROR");
  // Still five: the sixth view is turned down before a window is asked for.
  EXPECT_EQ(ui.createdViews.size(), 5u);

  // Closing empties a slot in the middle, and the next view must take slot 2 although slots 3 and
  // 4 are in use.
  ui.closeWindow(handles[2]);
  EXPECT_EQ(Attractor[w].hWindowHandle[2], 0);
  const HWND again = NewView(kView2D);
  ASSERT_NE(again, 0);
  EXPECT_EQ(Attractor[w].hWindowHandle[2], again);
  EXPECT_EQ(ui.createdViews.back(), "Lorenz: 2D Attractor 2|1|2|1");
  // The 3D view that had the slot took its context with it.
  EXPECT_EQ(Attractor[w].repr[2].lpThree, nullptr);
  EXPECT_EQ(Attractor[w].repr[2].h3DContext, nullptr);
}

TEST_F(ViewStateTest, StartIsIgnoredWhileAnotherViewOfTheAttractorDraws) {
  const uint16_t w = MakeHenon();
  const HWND h1 = NewView(kView2D), h2 = NewView(kView3D);
  hCentralDlg = kCmdDlg;
  hJustifyDlg = kJustDlg;
  ViewState& v1 = View(h1);
  ViewState& v2 = View(h2);
  // Leftovers of an earlier run, set so that the zeros below prove that StartRun resets them.
  v1.dwActPoint = 17;
  v1.wProgress = 3;
  RecordingDC dc1, dc2;
  ASSERT_TRUE(StartRun(v1, dc1));
  EXPECT_EQ(v1.wRun, h1);
  // While a view draws, its attractor's status holds that view's handle, which is how a second
  // start can be turned away.
  EXPECT_EQ(Attractor[w].bStatus, int16_t(h1));
  EXPECT_EQ(v1.dwActPoint, 0u);
  EXPECT_EQ(v1.wProgress, 0);
  // The constant list and the node buffers exist from the start of a run to its stop.
  EXPECT_NE(Attractor[w].lpVarConstList, nullptr);
  EXPECT_NE(Attractor[w].lpNodeBuffer[0], nullptr);
  EXPECT_EQ(dc1.calls, std::vector<std::string>{"FillWhite"});
  const std::vector<std::string> stop = {"item 700 591 STOP", "item 701 17 STOP"};
  // Both dialogs change to STOP although the 3D view was made after this one. On a stop, by
  // contrast, the active view matters.
  EXPECT_EQ(Captions(), stop);

  // A value that a successful start would set to zero; it must survive the refused one.
  v2.dwActPoint = 5;
  EXPECT_FALSE(StartRun(v2, dc2));
  EXPECT_EQ(v2.wRun, kIdle);
  EXPECT_EQ(v2.dwActPoint, 5u);
  EXPECT_EQ(Attractor[w].bStatus, int16_t(h1));
  EXPECT_TRUE(dc2.calls.empty());
  EXPECT_EQ(Captions(), stop);

  // Stopping the idle view does not take the list from the one that draws.
  StopRun(v2);
  EXPECT_NE(Attractor[w].lpVarConstList, nullptr);
  EXPECT_EQ(Attractor[w].bStatus, int16_t(h1));
}

TEST_F(ViewStateTest, StopCaptionsOnlyForTheActiveViewOfTheActiveAttractor) {
  enum Active { kThisView, kOtherView, kOtherAttractor };
  struct Case {
    Active active;
    bool captions;
  } const cases[] = {{kThisView, true}, {kOtherView, false}, {kOtherAttractor, false}};
  for (const Case& c : cases) {
    // A new attractor for each case, so that no status or active slot carries over.
    const uint16_t w = MakeHenon();
    const HWND h = NewView(kView2D);
    NewView(kView2D);  // slot 1, now the active view
    ViewState& v = View(h);
    RecordingDC dc;
    ASSERT_TRUE(StartRun(v, dc));
    hCentralDlg = kCmdDlg;
    hJustifyDlg = kJustDlg;
    // Drops what was recorded up to here, so that Captions holds only what the stop sends.
    ui.dialogCalls.clear();
    int other = -1;
    switch (c.active) {
      case kThisView:
        Attractor[w].wActWindow = 0;
        break;
      case kOtherView:
        Attractor[w].wActWindow = 1;
        break;
      case kOtherAttractor:
        Attractor[w].wActWindow = 0;
        // The newly made attractor becomes the active one, so the first is no longer active even
        // though its own active slot is right.
        other = MakeHenon();
        break;
    }
    StopRun(v);
    // The run ends and its buffers go in all three cases; only the captions depend on what is
    // active.
    EXPECT_EQ(v.wRun, kIdle) << c.active;
    EXPECT_EQ(Attractor[w].bStatus, kIdle) << c.active;
    EXPECT_EQ(Attractor[w].lpVarConstList, nullptr) << c.active;
    EXPECT_EQ(Attractor[w].lpNodeBuffer[0], nullptr) << c.active;
    const std::vector<std::string> draw = {"item 700 591 Draw", "item 701 17 Draw"};
    EXPECT_EQ(Captions(), c.captions ? draw : std::vector<std::string>{}) << c.active;
    // Reset before the attractors close, so that neither the closing nor the next case's setup
    // addresses the dialogs.
    hCentralDlg = hJustifyDlg = 0;
    if (other >= 0) CloseAttractor(other);
    CloseAttractor(w);
  }
}

TEST_F(ViewStateTest, ClosingADrawing3DViewStopsReleasesAndFreesTheSlot) {
  const uint16_t w = MakeHenon();
  NewView(kView2D);
  const HWND h = NewView(kView3D);
  ASSERT_NE(Attractor[w].repr[1].h3DContext, nullptr);
  RecordingDC dc;
  ASSERT_TRUE(StartRun(View(h), dc));
  hCentralDlg = kCmdDlg;
  ui.dialogCalls.clear();
  ui.closeWindow(h);
  EXPECT_EQ(Attractor[w].bStatus, kIdle);
  EXPECT_EQ(Attractor[w].lpVarConstList, nullptr);
  EXPECT_EQ(Attractor[w].repr[1].h3DContext, nullptr);
  EXPECT_EQ(Attractor[w].repr[1].lpThree, nullptr);
  EXPECT_EQ(Attractor[w].hWindowHandle[1], 0);
  EXPECT_NE(Attractor[w].hWindowHandle[0], 0);
  // Stopped first (the active view's captions), then the command dialog closed.
  const std::vector<std::string> calls = {"item 700 591 Draw", "command 700 599"};
  // Only hCentralDlg is set in this test, so no caption for dialog 701 is expected.
  EXPECT_EQ(ui.dialogCalls, calls);
  // A start by another view is admitted again.
  ASSERT_NE(SlotView(w, 0), nullptr);
  EXPECT_TRUE(StartRun(*SlotView(w, 0), dc));
}

TEST_F(ViewStateTest, UpdateXDlgAndSlotView) {
  const uint16_t w = MakeHenon();
  NewView(kView2D);
  const HWND h = NewView(kView3D);
  EXPECT_EQ(SlotView(w, 1), ui.viewState(h));
  EXPECT_EQ(SlotView(w, 2), nullptr);           // free
  EXPECT_EQ(SlotView(w, kMaxViews), nullptr);   // outside the slots
  EXPECT_EQ(SlotView(kMaxAttractors, 0), nullptr);

  UpdateXDlg(w, 1);  // no command dialog: nothing to refresh
  EXPECT_TRUE(ui.dialogCalls.empty());
  hCentralDlg = kCmdDlg;
  // The slot's type decides the number after the handle: 2 for the 3D view in slot 1, 1 for the 2D
  // view in slot 0. The free slot 3 and the out-of-range 60000 must add no call.
  UpdateXDlg(w, 1);
  UpdateXDlg(w, 0);
  UpdateXDlg(w, 3);
  UpdateXDlg(w, 60000);
  const std::vector<std::string> calls = {"update 700 2 " + std::to_string(w) + " 1",
                                          "update 700 1 " + std::to_string(w) + " 0"};
  EXPECT_EQ(ui.dialogCalls, calls);
}

}  // namespace
