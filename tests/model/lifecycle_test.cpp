/*
 * Follows attractors through their life in the global table Attractor: NewAttractor takes the
 * lowest free slot and makes it active, InitNewAttractor confirms it with menu entry and titles,
 * and CloseAttractor closes its views, releases its blocks and frees the slot. ActAttraktor holds
 * the active slot, or -1 for none. Further tests cover ReparseFormulas, which rebuilds the trees
 * in the buffers, and the pair LockAttractor and UnlockAttractor, which sets and clears the
 * addresses computing needs. What the user would see is read from the log of a recording front
 * end.
 */
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/model_fixture.h"
#include "support/recording_dc.h"
#include "view/viewstate.h"

namespace {

// Both bounds belong to the range. A count that grows over repeated parsing means cells are not
// given back.
int NumberCellsInUse(HVARCONSTLIST list) {
  const value* cells = VarConstCells(list);
  int n = 0;
  for (int c = kFirstNumberCell; c <= kLastNumberCell; ++c) n += cells[c].bExist == kCellNumber;
  return n;
}

// Valid only between LockAttractor and UnlockAttractor, as the lp pointers are null outside them.
// Entry 0 of the buffer is no operand: its wRight tells where the tree starts.
double Tree(const attraktor& a, int i) {
  return COMPUTE(a.lpNodeBuffer[i], a.lpNodeBuffer[i][0].wRight, a.lpVarConstList);
}

class LifecycleTest : public ModelTest {
 protected:
  // An attractor made the way loading makes one, confirmed; returns its slot.
  int Make() {
    EXPECT_EQ(NewAttractor(1), 1);
    // Read at once, because NewAttractor makes the new slot the active one and a later call may
    // move ActAttraktor.
    const int slot = ActAttraktor;
    InitNewAttractor(uint16_t(slot));
    return slot;
  }
};

TEST_F(LifecycleTest, StartsWithTheDefaultFormulasAndNoAttractor) {
  // Lies beyond the six defaults, so InitAlleFormeln has to clear the whole array and not just
  // overwrite its start.
  std::strcpy(AlleFormeln[20], "q=q");
  const char* expected[] = {"x=x*(1+k*(1-x))", "x=y+1-a*x^2", "y=x*b",
                            "x'=-y-z",         "y'=x+a*y",    "z'=b+z*(x-c)"};
  InitAlleFormeln();
  EXPECT_EQ(AnzFormel, 6);
  for (int i = 0; i < kCollectionSize; ++i)
    EXPECT_STREQ(AlleFormeln[i], i < 6 ? expected[i] : "") << i;
  EXPECT_EQ(ActAttraktor, -1);
  for (const attraktor& a : Attractor) EXPECT_EQ(a.bUsed, kSlotFree);
}

TEST_F(LifecycleTest, TenAttractorsAtMostThenTheFreedSlotIsTakenAgain) {
  for (int i = 0; i < kMaxAttractors; ++i) EXPECT_EQ(Make(), i);
  // Copies, because a refused attractor must add nothing to either log.
  const auto menuBefore = ui.menu;
  const auto titlesBefore = ui.titles;

  EXPECT_EQ(NewAttractor(0), 0);
  EXPECT_EQ(NewAttractor(1), 0);
  ASSERT_EQ(ui.messages.size(), 2u);
  for (const RecordedMessage& m : ui.messages) {
    EXPECT_EQ(m.text,
              "Maximum number of attractors reached!\n"
              "Close an open attractor before creating a new one.");
    EXPECT_EQ(m.caption, "Error");
  }
  EXPECT_EQ(ActAttraktor, 9);
  for (const attraktor& a : Attractor) EXPECT_EQ(a.bUsed, kSlotInUse);
  EXPECT_EQ(ui.menu, menuBefore);
  EXPECT_EQ(ui.titles, titlesBefore);

  // Slot 9 is active and 4 is the only gap, so the next attractor must go there. Its name comes
  // from the slot number, not from a running count.
  CloseAttractor(4);
  EXPECT_EQ(Make(), 4);
  EXPECT_STREQ(Attractor[4].name, "Attractor: 4");
  EXPECT_EQ(ui.frameTitle, "Attractor: 4");
  EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(LifecycleTest, ATakenSlotKeepsNothingOfItsLastOccupant) {
  MakeHenon();
  CloseAttractor(0);
  // What a previous occupant may leave in a free slot.
  attraktor& a = Attractor[0];
  // The test keeps this handle and deletes it at the end. NewAttractor must therefore only forget
  // the field; releasing the block as well would free it twice.
  HNODEBUFFER stray = CREATENODEBUFFER();
  value cell{};
  node tree{};
  three context{};
  std::strcpy(a.formel[3], "z=z");
  a.wDimension = 3;
  a.hNodeBuffer[3] = stray;
  // These point at locals of this test and would dangle after it if the slot kept them.
  a.lpNodeBuffer[1] = &tree;
  a.lpVarConstList = &cell;
  a.wNumStart = 5;
  a.wActStart = 4;
  a.dStart[79] = 7.0;
  std::strcpy(a.FileName, "/tmp/old.spz");
  a.wActWindow = 2;
  // Any value but kIdle is the handle of the view that draws, so a leftover 7 would make the new
  // attractor look busy.
  a.bStatus = 7;
  a.hWindowHandle[4] = 9;
  a.repr[2].lpThree = &context;
  a.repr[1].dConMax = 3.0;
  a.k1pix[7] = 12;
  a.y1pix[0] = 13;
  a.dPoint[33] = 1.5;

  ASSERT_EQ(NewAttractor(1), 1);
  ASSERT_EQ(ActAttraktor, 0);
  EXPECT_EQ(a.bUsed, kSlotCreated);
  for (int i = 0; i < kMaxFormulas; ++i) {
    EXPECT_STREQ(a.formel[i], "") << i;
    EXPECT_EQ(a.hNodeBuffer[i], nullptr) << i;
    EXPECT_EQ(a.lpNodeBuffer[i], nullptr) << i;
  }
  ASSERT_NE(a.hVarConstList, nullptr);
  // The list exists from the start, but its address is handed out only by LockAttractor.
  EXPECT_EQ(a.lpVarConstList, nullptr);
  EXPECT_EQ(GETCONSTANT(a.hVarConstList, 0), 0);
  EXPECT_EQ(a.wNumStart, 0);
  EXPECT_EQ(a.wActStart, 0);
  for (double d : a.dStart) EXPECT_EQ(d, 0.0);
  EXPECT_STREQ(a.name, "Attractor: 0");
  EXPECT_STREQ(a.FileName, "");
  // 0 is a valid view index, so "no active view" needs -1.
  EXPECT_EQ(a.wActWindow, -1);
  EXPECT_EQ(a.bStatus, kIdle);
  for (int s = 0; s < kMaxViews; ++s) {
    EXPECT_EQ(a.hWindowHandle[s], 0) << s;
    EXPECT_EQ(a.repr[s].lpThree, nullptr) << s;
    EXPECT_EQ(a.repr[s].h3DContext, nullptr) << s;
    EXPECT_EQ(a.repr[s].dConMax, 0.0) << s;
  }
  for (int p = 0; p < kMaxStarts; ++p) {
    EXPECT_EQ(a.k1pix[p], 0);
    EXPECT_EQ(a.y1pix[p], 0);
  }
  for (double d : a.dPoint) EXPECT_EQ(d, 0.0);
  DELETENODEBUFFER(stray);
}

TEST_F(LifecycleTest, MenuEntriesFollowTheOrderOfConfirmation) {
  ui.attractorDialogAnswer = 1;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(NewAttractor(0), 1);
    InitNewAttractor(uint16_t(ActAttraktor));
  }
  EXPECT_EQ(MenuEntries(ui.menu),
            (std::vector<std::string>{"550 Attractor: 0", "551 Attractor: 1 *"}));

  // Slot 0 is taken again, but its entry now comes after 551: the id is 550 plus the slot, while
  // the position follows the confirmation.
  CloseAttractor(0);
  ASSERT_EQ(NewAttractor(0), 1);
  EXPECT_EQ(ActAttraktor, 0);
  InitNewAttractor(0);
  EXPECT_STREQ(Attractor[0].name, "Attractor: 0");
  EXPECT_EQ(MenuEntries(ui.menu),
            (std::vector<std::string>{"551 Attractor: 1", "550 Attractor: 0 *"}));

  // A second confirmation (the frame's call after the dialog's) renames, never appends.
  std::strcpy(Attractor[0].name, "Henon");
  InitNewAttractor(0);
  EXPECT_EQ(ui.menu.back(), "check 550 1");
  EXPECT_EQ(MenuEntries(ui.menu), (std::vector<std::string>{"551 Attractor: 1", "550 Henon *"}));
  EXPECT_EQ(ui.frameTitle, "Henon");
}

TEST_F(LifecycleTest, ClosingMovesTheActiveAttractorToTheLowestRemaining) {
  struct Case {
    int active, close, nowActive;
    std::vector<std::string> menu;
  };
  // The second row is the surprising one: closing 0 while 2 is active moves the activity to 1, the
  // lowest slot left, although 2 still exists.
  const Case cases[] = {
      {2, 2, 0, {"550 Attractor: 0 *", "551 Attractor: 1"}},
      {2, 0, 1, {"551 Attractor: 1 *", "552 Attractor: 2"}},
      {0, 1, 0, {"550 Attractor: 0 *", "552 Attractor: 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.close);
    for (int i = 0; i < kMaxAttractors; ++i) CloseAttractor(i);
    // ui.menu is a log of menu calls from which MenuEntries works out the resulting menu, so it
    // has to start empty for each case.
    ui.menu.clear();
    for (int i = 0; i < 3; ++i) Make();
    ActivateAttractor(uint16_t(c.active));
    CloseAttractor(c.close);
    EXPECT_EQ(ActAttraktor, c.nowActive);
    EXPECT_EQ(ui.frameTitle, "Attractor: " + std::to_string(c.nowActive));
    EXPECT_EQ(MenuEntries(ui.menu), c.menu);
    EXPECT_EQ(Attractor[c.close].bUsed, kSlotFree);
    EXPECT_EQ(Attractor[c.close].hVarConstList, nullptr);
  }
}

TEST_F(LifecycleTest, ClosingTheLastAttractorLeavesNoneActive) {
  Make();
  Make();
  CloseAttractor(1);
  CloseAttractor(0);
  EXPECT_EQ(ActAttraktor, -1);
  EXPECT_TRUE(MenuEntries(ui.menu).empty());
  EXPECT_EQ(ui.frameTitle, "Attractor: 0");  // the title keeps the closed one's name
}

TEST_F(LifecycleTest, CloseOfNoAttractorDoesNothing) {
  CloseAttractor(ActAttraktor);  // none active yet
  Make();
  // An open dialog that a close would shut first. If a bad index got past the check, 77 would turn
  // up in ui.closed.
  hJustifyDlg = 77;
  ui.menu.clear();
  ui.titles.clear();
  // Below the table, a free slot, one past the end, and both ends of the 16-bit range.
  for (int index : {-1, 3, kMaxAttractors, 32767, -32768}) {
    CloseAttractor(index);
    EXPECT_TRUE(ui.menu.empty()) << index;
    EXPECT_TRUE(ui.titles.empty()) << index;
    EXPECT_TRUE(ui.closed.empty()) << index;
    EXPECT_EQ(ui.documentAreaHides, 0) << index;
    EXPECT_EQ(ActAttraktor, 0) << index;
    EXPECT_EQ(Attractor[0].bUsed, kSlotInUse) << index;
  }
}

TEST_F(LifecycleTest, ACancelledNewAttractorLeavesTheFormerOneActive) {
  struct Case {
    int made;        // attractors made before
    int active;      // the one active then (-1: none)
  };
  // In the last case 1 was active while 0 is in use too. Cancelling must bring back the former
  // slot, not pick the lowest one as closing does. With slots 0 to made - 1 taken, made is also
  // the slot that is tried and freed.
  for (const Case c : {Case{0, -1}, Case{2, 0}, Case{3, 1}}) {
    SCOPED_TRACE(c.made);
    for (int i = 0; i < kMaxAttractors; ++i) CloseAttractor(i);
    for (int i = 0; i < c.made; ++i) Make();
    if (c.active >= 0) ActivateAttractor(uint16_t(c.active));
    const auto menuBefore = ui.menu;
    const auto titlesBefore = ui.titles;

    ui.attractorDialogAnswer = 0;
    EXPECT_EQ(NewAttractor(0), 0);
    EXPECT_EQ(ActAttraktor, c.active);
    EXPECT_EQ(Attractor[c.made].bUsed, kSlotFree);
    EXPECT_EQ(Attractor[c.made].hVarConstList, nullptr);
    EXPECT_EQ(ui.menu, menuBefore);
    EXPECT_EQ(ui.titles, titlesBefore);

    // The freed slot is the one the next attractor takes.
    ui.attractorDialogAnswer = 1;
    EXPECT_EQ(NewAttractor(0), 1);
    EXPECT_EQ(ActAttraktor, c.made);
    EXPECT_EQ(Attractor[c.made].bUsed, kSlotCreated);
  }
}

// Closes the views through the recording front end, and notes at each close request
// what state the attractor was in.
class ProbeFrontend : public RecordingFrontend {
 public:
  struct Seen {
    bool listAlive;
    int16_t statusAfter;
  };
  std::vector<Seen> seen;
  void closeWindow(HWND w) override {
    const ViewState* v = viewState(w);
    const bool alive = v && Attractor[v->wAttr].hVarConstList != nullptr;
    // Copied before the call is passed on, since the view state may be gone afterwards; from then
    // on v is only tested for null. Windows without a view state, such as a dialog, are not noted.
    const uint16_t attr = v ? v->wAttr : 0;
    RecordingFrontend::closeWindow(w);
    if (v) seen.push_back({alive, Attractor[attr].bStatus});
  }
};

TEST_F(LifecycleTest, ClosingAnAttractorClosesEveryViewBeforeReleasingItsBlocks) {
  ProbeFrontend probe;
  probe.hwndFrameHandle = kFrame;
  // The probe is a local, so the fixture's front end must be set again before this test ends.
  SetFrontend(&probe);

  MakeHenon();
  const int other = MakeHenon();  // views of another attractor stay open
  ActivateAttractor(0);
  const HWND v2 = NewView(kView2D);
  const HWND v3 = NewView(kView3D);
  const HWND vb = NewView(kViewBifurcation);
  ASSERT_NE(v2, 0);
  ASSERT_NE(v3, 0);
  ASSERT_NE(vb, 0);
  ActivateAttractor(uint16_t(other));
  const HWND keep = NewView(kView2D);
  ASSERT_NE(keep, 0);
  // The 3D view draws while its attractor closes.
  RecordingDC dc;
  // From here bStatus holds the handle of the 3D view, which marks the attractor as computing.
  ASSERT_TRUE(StartRun(*probe.viewState(v3), dc));
  ASSERT_EQ(Attractor[0].bStatus, int16_t(v3));
  hJustifyDlg = 90;

  CloseAttractor(0);

  // The dialog goes first, then the views by slot. The view of the other attractor is not among
  // them.
  EXPECT_EQ(probe.closed, (std::vector<HWND>{90, v2, v3, vb}));
  EXPECT_EQ(probe.documentAreaHides, 1);
  // The run ends with the close request of the view that draws, while the list
  // it computes with is still there.
  ASSERT_EQ(probe.seen.size(), 3u);
  // Closing the 2D view leaves the run of the 3D view alone; its own close request ends it, and
  // the third view already finds the attractor idle.
  const int16_t statusAfter[] = {int16_t(v3), kIdle, kIdle};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(probe.seen[i].listAlive) << i;
    EXPECT_EQ(probe.seen[i].statusAfter, statusAfter[i]) << i;
  }
  EXPECT_EQ(Attractor[0].lpVarConstList, nullptr);
  const attraktor& a = Attractor[0];
  for (int s = 0; s < kMaxViews; ++s) {
    EXPECT_EQ(a.hWindowHandle[s], 0) << s;
    EXPECT_EQ(a.repr[s].h3DContext, nullptr) << s;
  }
  for (int i = 0; i < kMaxFormulas; ++i) EXPECT_EQ(a.hNodeBuffer[i], nullptr) << i;
  EXPECT_EQ(a.hVarConstList, nullptr);
  EXPECT_EQ(probe.viewState(v2), nullptr);
  EXPECT_NE(probe.viewState(keep), nullptr);
  EXPECT_EQ(Attractor[other].hWindowHandle[0], keep);

  hJustifyDlg = 0;
  // The view that was kept lives in the probe, so it has to be closed while the probe is still the
  // front end.
  for (int i = 0; i < kMaxAttractors; ++i) CloseAttractor(i);
  SetFrontend(&ui);
}

TEST_F(LifecycleTest, ViewTitlesNameEachViewsOwnType) {
  MakeHenon();
  const HWND vb = NewView(kViewBifurcation);
  const HWND v3 = NewView(kView3D);
  const HWND v2 = NewView(kView2D);
  ASSERT_TRUE(vb && v3 && v2);
  // Neither the first nor the last view, so the dialog title expected below can only come from
  // wActWindow.
  Attractor[0].wActWindow = 1;  // the 3D view is the active one
  std::strcpy(Attractor[0].name, "Henon");
  hCentralDlg = 70;
  ui.titles.clear();

  InitNewAttractor(0);

  const std::vector<std::string> expected = {
      std::to_string(kFrame) + ": Henon",
      std::to_string(vb) + ": Henon: Bifurcation 0",
      std::to_string(v3) + ": Henon: 3D Attractor 1",
      std::to_string(v2) + ": Henon: 2D Attractor 2",
      "70: Henon: 3D Attractor 1",
  };
  EXPECT_EQ(ui.titles, expected);

  // Without a command dialog no dialog title is set.
  hCentralDlg = 0;
  ui.titles.clear();
  InitNewAttractor(0);
  // The frame and the three views.
  EXPECT_EQ(ui.titles.size(), 4u);
}

TEST_F(LifecycleTest, ReparsingNeverRunsOutOfNumberCells) {
  const int slot = MakeHenon();
  attraktor& a = Attractor[slot];
  HNODEBUFFER first = a.hNodeBuffer[0];
  std::strcpy(a.formel[2], "z=z+1");  // beyond wDimension: left alone
  // Each round needs two number cells, for the 1 and the 2 in x=y+1-a*x^2; y=x*b has none. Without
  // giving the old ones back, a hundred cells would be used up after 50 rounds.
  for (int i = 0; i < 500; ++i) ReparseFormulas(uint16_t(slot));

  EXPECT_EQ(NumberCellsInUse(a.hVarConstList), 2);
  EXPECT_EQ(a.hNodeBuffer[0], first);  // buffers are reused, not made anew
  EXPECT_EQ(a.hNodeBuffer[2], nullptr);
  const value* cells = VarConstCells(a.hVarConstList);
  EXPECT_EQ(cells['x' - 'a'].bExist, kCellVariable);
  EXPECT_EQ(cells['y' - 'a'].bExist, kCellVariable);
  EXPECT_EQ(cells['a' - 'a'].bExist, kCellConstant);
  EXPECT_EQ(cells['b' - 'a'].bExist, kCellConstant);
  // The third formula was not parsed, so its z never entered the list.
  EXPECT_EQ(cells['z' - 'a'].bExist, kCellFree);

  SETVALUE(a.hVarConstList, 'x', 0.5);
  SETVALUE(a.hVarConstList, 'y', 0.2);
  LockAttractor(uint16_t(slot));
  // The constants 1.4 and 0.3 must have survived all the parsing: 0.2 + 1 - 1.4 * 0.25 gives 0.85,
  // and 0.5 * 0.3 gives 0.15.
  EXPECT_DOUBLE_EQ(Tree(a, 0), 0.2 + 1 - 1.4 * 0.25);
  EXPECT_DOUBLE_EQ(Tree(a, 1), 0.5 * 0.3);
  UnlockAttractor(uint16_t(slot));

  // The same formula parsed again and again without freeing: the cells run out.
  HVARCONSTLIST list = CREATEVARCONSTLIST();
  HNODEBUFFER buffer = CREATENODEBUFFER();
  int failedAt = 0;
  for (int i = 1; i <= 60 && failedAt == 0; ++i) {
    // Declared inside the loop so that each parse starts from a fresh, writable copy of the text.
    char text[] = "x=y+1-a*x^2";
    if (MAKETREE(text, list, buffer) == 0) failedAt = i;
  }
  // 50 parses take all 100 cells, so the 51st is the first to fail and returns 0.
  EXPECT_EQ(failedAt, 51);  // two numbers a parse, a hundred cells
  DELETENODEBUFFER(buffer);
  DELETEVARCONSTLIST(list);
}

TEST_F(LifecycleTest, ReparseCreatesMissingBuffers) {
  Make();
  attraktor& a = Attractor[0];
  std::strcpy(a.formel[0], "x=x*(1+k*(1-x))");
  a.wDimension = 1;
  ReparseFormulas(0);
  ASSERT_NE(a.hNodeBuffer[0], nullptr);
  for (int i = 1; i < kMaxFormulas; ++i) EXPECT_EQ(a.hNodeBuffer[i], nullptr);
  EXPECT_EQ(GETCONSTANT(a.hVarConstList, 0), 'k');
  // The formula holds the number 1 twice, and each occurrence takes a cell of its own.
  EXPECT_EQ(NumberCellsInUse(a.hVarConstList), 2);
}

TEST_F(LifecycleTest, LockGivesAddressesOnlyToTheFormulasInUse) {
  const int slot = MakeHenon();
  attraktor& a = Attractor[slot];
  // A buffer beyond wDimension is not handed out.
  a.hNodeBuffer[5] = CREATENODEBUFFER();
  LockAttractor(uint16_t(slot));
  EXPECT_EQ(a.lpVarConstList, VarConstCells(a.hVarConstList));
  EXPECT_EQ(a.lpNodeBuffer[0], NodeCells(a.hNodeBuffer[0]));
  EXPECT_EQ(a.lpNodeBuffer[1], NodeCells(a.hNodeBuffer[1]));
  for (int i = 2; i < kMaxFormulas; ++i) EXPECT_EQ(a.lpNodeBuffer[i], nullptr) << i;

  UnlockAttractor(uint16_t(slot));
  // Unlocking clears the addresses but keeps the handles, so the attractor can be locked again.
  EXPECT_EQ(a.lpVarConstList, nullptr);
  for (int i = 0; i < kMaxFormulas; ++i) EXPECT_EQ(a.lpNodeBuffer[i], nullptr) << i;
}

}  // namespace
