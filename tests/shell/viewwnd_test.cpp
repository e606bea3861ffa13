#include <QMenu>
#include <cstring>
#include <system_error>

#include "platform/dialog.h"
#include "platform/handles.h"
#include "platform/imagedc.h"
#include "shell/dialogs.h"
#include "view/drawing.h"
#include "engine/pool.h"
#include "shell_fixture.h"

namespace {

// The right-button menu as "id caption" lines, "(grayed)" after a disabled one: its
// first group, the entries of Control, Justify and Draw, or the group after it.
std::vector<std::string> Popup(ViewWindow* view, int group = 0) {
  // Each separator lowers group, and entries are kept while it is 0. With group 1 the first
  // separator brings it to 0 and the next to -1, so just the second group is returned.
  std::vector<std::string> items;
  std::unique_ptr<QMenu> menu = view->buildPopup();
  for (QAction* a : menu->actions())
    if (a->isSeparator())
      --group;
    else if (group == 0)
      items.push_back(std::to_string(a->data().toInt()) + " " + a->text().toStdString() +
                    (a->isEnabled() ? "" : " (grayed)"));
  return items;
}

// A drag with the left button from a to b, in a few moves.
void Drag(QWidget* w, QPoint a, QPoint b) {
  Mouse(w, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
  // The fourth move lands exactly on b; earlier ones are rounded to whole pixels. From (50,50) to
  // (70,53) the first move goes to (55,51).
  for (int i = 1; i <= 4; ++i)
    Mouse(w, QEvent::MouseMove, a + (b - a) * i / 4, Qt::NoButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
}

// Compared without a tolerance, so going back must restore the very same numbers and not merely
// close ones.
struct Region {
  double conMin, conMax, varMin, varMax;
  bool operator==(const Region&) const = default;
};
// Reads the table entry of attractor 0 at the view's own slot, so it is right only for views of
// the first attractor. The cast is there because state() is called on a non-const view.
Region RegionOf(const ViewWindow* v) {
  const representation& r = Attractor[0].repr[const_cast<ViewWindow*>(v)->state().wWin];
  return {r.dConMin, r.dConMax, r.dVarMin, r.dVarMax};
}

}  // namespace

using ViewTest = ShellTest;

TEST_F(ViewTest, NewViewFitsItsWindowAndIsActive) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  ASSERT_NE(view, nullptr);
  const ViewState& v = view->state();
  EXPECT_EQ(v.hwnd, view->handle());
  EXPECT_EQ(Attractor[0].hWindowHandle[0], view->handle());
  EXPECT_EQ(v.widthpix, view->width());
  EXPECT_EQ(v.heightpix, view->height());
  EXPECT_EQ(view->image().size(), view->size());
  EXPECT_EQ(v.wRun, uint16_t(kIdle));
  EXPECT_EQ(Attractor[0].wActWindow, 0);
  EXPECT_TRUE(view->hasFocus());
}

TEST_F(ViewTest, ActivationMovesTheActiveAttractorAndItsCheckMark) {
  MakeHenon();
  ViewWindow* a0 = OpenView(kView2D);
  ViewWindow* a1 = OpenView(kView3D);
  MakeLogistic();
  ViewWindow* b0 = OpenView(kViewBifurcation);
  // Opening a view activates it, so the attractor of the last one opened is now the active one.
  EXPECT_EQ(ActAttraktor, 1);

  frame->client()->setActiveSubWindow(a0->subWindow());
  EXPECT_EQ(ActAttraktor, 0);
  EXPECT_EQ(Attractor[0].wActWindow, 0);
  EXPECT_EQ(frame->windowTitle().toStdString(), "Attractor: 0");
  frame->client()->setActiveSubWindow(b0->subWindow());
  EXPECT_EQ(ActAttraktor, 1);
  frame->client()->setActiveSubWindow(a1->subWindow());
  EXPECT_EQ(ActAttraktor, 0);
  // Each attractor remembers the slot of its own active view: a1 was the second view opened on
  // attractor 0, hence slot 1.
  EXPECT_EQ(Attractor[0].wActWindow, 1);
  EXPECT_TRUE(a1->hasFocus());
}

TEST_F(ViewTest, PopupCaptionsFollowTheDialogsAndTheRun) {
  MakeHenon();
  ViewWindow* a = OpenView(kView2D);
  ViewWindow* b = OpenView(kView2D);
  MakeLogistic();
  ViewWindow* other = OpenView(kViewBifurcation);

  const std::vector<std::string> idle = {"60 Open Control", "61 Open Justify", "62 Draw"};
  EXPECT_EQ(Popup(a), idle);
  // Enough points that the run is still going while the menus are read.
  a->state().dwNumPoints = 1000000;
  a->drawStart();
  EXPECT_EQ(Popup(a), (std::vector<std::string>{"60 Open Control", "61 Open Justify", "62 STOP"}));
  EXPECT_EQ(Popup(b),
            (std::vector<std::string>{"60 Open Control", "61 Open Justify", "62 Draw (grayed)"}));
  EXPECT_EQ(Popup(other), idle);  // another attractor may draw at the same time

  // Open dialogs turn their items into Close.
  hCentralDlg = 4000;
  hJustifyDlg = 4001;
  // The handles were set by hand with no dialog behind them, so the captions depend just on the
  // globals being nonzero. They go back to 0 before a command is sent.
  EXPECT_EQ(Popup(other), (std::vector<std::string>{"60 Close Control", "61 Close Justify",
                                                    "62 Draw"}));
  hCentralDlg = hJustifyDlg = 0;
  a->command(IDM_DRAW);  // STOP
  EXPECT_EQ(Popup(b), idle);
}

TEST_F(ViewTest, LyapunovExponentsOfTheActiveStartPointOnAWorker) {
  const uint16_t w = MakeHenon();
  Attractor[w].wNumStart = 1;
  Attractor[w].wActStart = 1;  // the active start point, not start point 0
  Attractor[w].dStart[10] = 0.1;
  Attractor[w].dStart[11] = 0.1;
  Attractor[w].dStart[0] = 1e300;  // start point 0 would leave the numbers at once
  ViewWindow* view = OpenView(kView2D);
  ASSERT_NE(view, nullptr);

  // Refused while the attractor draws.
  view->state().dwNumPoints = 1000000;
  view->drawStart();
  view->command(IDM_LYAPUNOV);
  ASSERT_EQ(MessageTexts(), (std::vector<std::string>{"ERROR: Stop drawing first!"}));
  view->command(IDM_DRAW);  // STOP
  messages.clear();

  view->command(IDM_LYAPUNOV);
  EXPECT_EQ(Popup(view, 1).at(3), "66 Lyapunov exponents... (grayed)");  // one at a time
  QTRY_VERIFY_WITH_TIMEOUT(!messages.empty(), 60000);
  EXPECT_EQ(messages[0].caption, "Information");
  const std::string& text = messages[0].text;
  EXPECT_EQ(text.rfind("Lyapunov exponents of the active start point (per step):\n\n0.4", 0), 0u)
      << text;
  EXPECT_NE(text.find("\n-1.62"), std::string::npos) << text;
  EXPECT_NE(text.find("Kaplan-Yorke dimension: 1.25"), std::string::npos) << text;
  EXPECT_EQ(Popup(view, 1).at(3), "66 Lyapunov exponents...");
}

// With no thread to be had, the exponents are computed on the frame's thread.
TEST_F(ViewTest, LyapunovExponentsWithoutAWorkerThread) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  ASSERT_NE(view, nullptr);
  SetPoolThreadStartHook([](unsigned) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  view->command(IDM_LYAPUNOV);
  SetPoolThreadStartHook({});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "Information");
  EXPECT_NE(messages[0].text.find("Kaplan-Yorke dimension: 1.2"), std::string::npos)
      << messages[0].text;
  EXPECT_EQ(Popup(view, 1).at(3), "66 Lyapunov exponents...");
}

TEST_F(ViewTest, ClosingAViewEndsItsLyapunovWorker) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  ASSERT_NE(view, nullptr);
  view->command(IDM_LYAPUNOV);
  view->subWindow()->close();  // joins the worker; its answer is dropped with the window
  // processEvents does not deliver deferred deletes, so they are sent explicitly; the call after
  // it would then bring out an answer that had outlived the window.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  EXPECT_TRUE(messages.empty());
}

TEST_F(ViewTest, RightButtonShowsTheMenuOnlyInTheFocusedView) {
  MakeHenon();
  ViewWindow* first = OpenView(kView2D);
  ViewWindow* second = OpenView(kView2D);
  ASSERT_TRUE(second->hasFocus());
  int shown = 0;
  // The menu holds up its caller until it closes, so the timer that closes it must be started
  // before the click. It counts a menu only if one is open when it fires.
  auto closeMenuSoon = [&] {
    QTimer::singleShot(50, [&] {
      if (QWidget* p = QApplication::activePopupWidget()) {
        ++shown;
        p->close();
      }
    });
  };
  closeMenuSoon();
  first->rightButtonDown(first->mapToGlobal(QPoint(10, 10)));
  // Waits past the 50 ms of the timer, which refers to the local counter and must have fired
  // before the count is judged.
  QTest::qWait(100);
  EXPECT_EQ(shown, 0);

  // A real click gives the view the focus first.
  closeMenuSoon();
  QTest::mouseClick(first, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(frame->activeView(), first);
}

TEST_F(ViewTest, RunDrawsAndStopsItselfAtTheEnd) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  ViewState& v = view->state();
  v.dwNumPoints = 300;
  view->command(IDM_DRAW);
  EXPECT_TRUE(view->timerRunning());
  // While a run lasts, the attractor's status holds the handle of the view that draws, and its
  // variable list is in place; both are given back at the end.
  EXPECT_EQ(Attractor[0].bStatus, int16_t(view->handle()));
  EXPECT_NE(Attractor[0].lpVarConstList, nullptr);

  ASSERT_TRUE(RunToEnd(view));
  EXPECT_EQ(Attractor[0].bStatus, kIdle);
  EXPECT_EQ(v.wRun, uint16_t(kIdle));
  EXPECT_EQ(Attractor[0].lpVarConstList, nullptr);
  EXPECT_GT(Inked(view->image()), 50);
  // What the window shows is its picture.
  QCoreApplication::processEvents();
  EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32), view->image());
}

// However many ticks a timer event runs, the run is that of one tick after the
// other: the same picture, the same last points and variables (two views drawing
// at once share the time, which changes nothing either).
TEST_F(ViewTest, ARunInTheWindowIsItsTicksInARow) {
  MakeHenon();
  // This view belongs to the first attractor, while each case makes a new one, so the two runs can
  // go on side by side.
  ViewWindow* other = OpenView(kView2D);
  ASSERT_NE(other, nullptr);
  other->state().dwNumPoints = 100000;
  struct Case {
    const char* name;
    uint16_t type, mode;
    uint32_t points;
  };
  for (const Case& c : {Case{"2D points", kView2D, kModePoints, 60000},
                        Case{"2D lines", kView2D, kModeLines, 3000},
                        Case{"3D points", kView3D, kModePoints, 20000},
                        Case{"2D polygons", kView2D, kModePolygons, 300},
                        Case{"bifurcation", kViewBifurcation, kModePoints, 300}}) {
    SCOPED_TRACE(c.name);
    const uint16_t attr = c.type == kViewBifurcation ? MakeLogistic()
                          : c.type == kView3D
                              ? MakeAttractor({"x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)"},
                                              {{'a', 0.2}, {'b', 0.2}, {'c', 5.7}})
                              : MakeHenon();
    ViewWindow* view = OpenView(c.type);
    ASSERT_NE(view, nullptr);
    ViewState& v = view->state();
    v.wMode = c.mode;
    v.dwNumPoints = c.points;
    v.dwUF = 50;
    view->drawStart();
    // It may have finished during an earlier case and is started again to keep competing for time.
    if (!other->timerRunning()) other->drawStart();
    ASSERT_TRUE(RunToEnd(view));
    const QImage shown = view->image();
    double points[kMaxStarts * kCoords];
    // Copied before the replay below, which runs on the same view state and attractor and
    // overwrites the end values.
    std::memcpy(points, Attractor[attr].dPoint, sizeof points);
    const double x = GETVALUE(Attractor[attr].hVarConstList, 'x');  // NaN where it diverged

    QImage alone(shown.size(), QImage::Format_RGB32);
    {
      ImageDC dc(alone);
      ASSERT_TRUE(StartRun(v, dc));
    }
    // The replay calls the drawing code directly, one tick per pass, until DrawTick reports the
    // end; no timer takes part.
    for (bool ended = false; !ended;) {
      ImageDC dc(alone);
      ended = DrawTick(v, dc);
    }
    StopRun(v);
    EXPECT_EQ(shown, alone);
    EXPECT_EQ(std::memcmp(points, Attractor[attr].dPoint, sizeof points), 0);
    const double after = GETVALUE(Attractor[attr].hVarConstList, 'x');
    // Compared as bytes because a NaN never equals itself, and a diverged run must still count as
    // the same.
    EXPECT_EQ(std::memcmp(&after, &x, sizeof x), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32), shown);
  }
  other->drawStop();
}

TEST_F(ViewTest, OneViewOfAnAttractorDrawsAtATimeAndOthersRunBeside) {
  MakeHenon();
  ViewWindow* a = OpenView(kView2D);
  ViewWindow* b = OpenView(kView2D);
  MakeLogistic();
  ViewWindow* bifu = OpenView(kViewBifurcation);
  a->state().dwNumPoints = 2000;
  a->drawStart();
  b->drawStart();  // ignored: a draws
  EXPECT_FALSE(b->timerRunning());
  EXPECT_EQ(Attractor[0].bStatus, int16_t(a->handle()));
  bifu->state().dwNumPoints = 20;
  bifu->state().dwUF = 20;
  bifu->drawStart();
  EXPECT_TRUE(bifu->timerRunning());
  EXPECT_TRUE(a->timerRunning());
  ASSERT_TRUE(RunToEnd(a));
  ASSERT_TRUE(RunToEnd(bifu));
  EXPECT_GT(Inked(a->image()), 50);
  EXPECT_GT(Inked(bifu->image()), 50);
  EXPECT_EQ(Inked(b->image()), 0);
  // A bifurcation view counts its progress in pixel columns, so a finished sweep stands at the
  // width of the picture.
  EXPECT_EQ(bifu->state().wProgress, bifu->state().widthpix);
}

TEST_F(ViewTest, ClosingADrawingViewStopsItAndFreesItsSlot) {
  MakeHenon();
  ViewWindow* view = OpenView(kView3D);
  // Kept apart because the view must not be touched once it has been closed and deleted.
  const HWND h = view->handle();
  view->state().dwNumPoints = 1000000;
  view->drawStart();
  ASSERT_TRUE(view->timerRunning());
  view->subWindow()->close();
  EXPECT_EQ(Attractor[0].bStatus, kIdle);
  EXPECT_EQ(Attractor[0].lpVarConstList, nullptr);
  EXPECT_EQ(Attractor[0].hWindowHandle[0], 0);
  EXPECT_EQ(Attractor[0].repr[0].h3DContext, nullptr);
  EXPECT_EQ(ViewFromHandle(h), nullptr);
  // The table entries above are cleared during close() itself, but the subwindow leaves the
  // frame's list only with its deferred delete.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frame->client()->subWindowList().isEmpty());
}

TEST_F(ViewTest, ZoomDragNeedsFifteenPixelsOnOneSide) {
  struct Case {
    QPoint from, to;
    bool zooms;
  };
  const Case cases[] = {
      {{50, 50}, {60, 60}, false},   // 10 x 10
      {{50, 50}, {64, 64}, false},   // 14 x 14
      {{50, 50}, {70, 53}, true},    // 20 x 3
      {{50, 50}, {53, 65}, true},    // 3 x 15
      {{120, 90}, {40, 20}, true},   // right to left, bottom to top
  };
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  for (const Case& c : cases) {
    view->drawStop();
    const Region before = RegionOf(view);
    const QImage picture = view->image();
    Drag(view, c.from, c.to);
    EXPECT_EQ(view->timerRunning(), c.zooms) << c.to.x();
    if (!c.zooms) {
      EXPECT_EQ(RegionOf(view), before);
      EXPECT_EQ(view->image(), picture);  // the outline is gone again
    } else {
      EXPECT_FALSE(RegionOf(view) == before);
    }
  }
  // The drag began at the bottom right: its corner is the minimum of both ranges,
  // so both turn against the view's way (x to the right, y up, as it was made and
  // as the drags from the top left kept it) and the next picture is mirrored.
  const Region r = RegionOf(view);
  EXPECT_GT(r.conMin, r.conMax);
  EXPECT_LT(r.varMin, r.varMax);
}

TEST_F(ViewTest, ZoomIsAbandonedWithoutTheButtonAndIgnoredIn3D) {
  MakeHenon();
  ViewWindow* flat = OpenView(kView2D);
  const Region before = RegionOf(flat);
  const QImage picture = flat->image();
  Mouse(flat, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
  Mouse(flat, QEvent::MouseMove, QPoint(90, 90), Qt::NoButton, Qt::LeftButton);
  EXPECT_NE(flat->image(), picture);  // the outline shows
  Mouse(flat, QEvent::MouseMove, QPoint(95, 95), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(flat->state().wDrag, 0);
  EXPECT_EQ(flat->image(), picture);
  Mouse(flat, QEvent::MouseButtonRelease, QPoint(95, 95), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(RegionOf(flat), before);
  EXPECT_FALSE(flat->timerRunning());

  // A left drag in a 3D view turns it (NavigationTest): no zoom rectangle, no
  // outline drawn, the slot's region as it was.
  ViewWindow* solid = OpenView(kView3D);
  const Region solidRegion = RegionOf(solid);
  Drag(solid, QPoint(10, 10), QPoint(100, 100));
  EXPECT_EQ(solid->state().wDrag, 0);
  EXPECT_EQ(RegionOf(solid), solidRegion);
}

TEST_F(ViewTest, ResizingKeepsThePictureAndRestartsASweep) {
  MakeLogistic();
  ViewWindow* view = OpenView(kViewBifurcation);
  // Columns long enough that no timer event can finish the sweep (at most 4 ms of
  // ticks of 20 000 steps each); short ones once it has restarted.
  view->state().dwNumPoints = 100000;
  view->state().dwUF = 10;
  view->drawStart();
  while (view->state().wProgress < 40) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const int runs = view->runs();
  QMdiSubWindow* sub = view->subWindow();
  sub->resize(sub->size() + QSize(60, 40));
  EXPECT_EQ(view->image().size(), view->size());
  EXPECT_EQ(view->state().widthpix, view->width());
  EXPECT_EQ(view->state().heightpix, view->height());
  // Started again at column 0, on a clean picture of the new size (its quick
  // pass may be further on already).
  EXPECT_EQ(view->runs(), runs + 1);
  view->state().dwNumPoints = 50;
  ASSERT_TRUE(RunToEnd(view));
  EXPECT_EQ(view->state().wProgress, view->width());
}

// A view resized after its run got to the end draws again at the new size; one
// never drawn, or stopped, keeps its picture at the top left.
TEST_F(ViewTest, ResizingAfterTheRunDrawsAgainAtTheNewSize) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  QMdiSubWindow* sub = view->subWindow();
  const struct {
    const char* name;
    bool draw, stop;
    bool restarts;
  } cases[] = {
      {"never drawn", false, false, false},
      {"run to its end", true, false, true},
      {"stopped", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.draw) {
      view->state().dwNumPoints = c.stop ? 100000000 : 300;
      view->drawStart();
      if (c.stop)
        view->command(IDM_DRAW);
      else
        ASSERT_TRUE(RunToEnd(view));
    }
    const QImage before = view->image();
    const int runs = view->runs();
    sub->resize(sub->size() + QSize(30, 20));
    EXPECT_EQ(view->runs(), runs + (c.restarts ? 1 : 0));
    EXPECT_EQ(view->image().size(), view->size());
    if (!c.restarts) {
      EXPECT_EQ(view->image().copy(before.rect()), before);
    } else {
      ASSERT_TRUE(RunToEnd(view));
      // The picture a run at the new size draws, not the old one in a corner.
      const QImage redrawn = view->image();
      view->drawStart();
      ASSERT_TRUE(RunToEnd(view));
      EXPECT_EQ(redrawn, view->image());
      EXPECT_GT(Inked(redrawn), 0);
    }
  }
}

TEST_F(ViewTest, PopupOpensAndClosesTheDialogsAndDrawTakesTheirFields) {
  // Without the button library the justify dialog is left out, and the rest of the test still
  // runs.
  const bool buttons = LoadButtonLibrary(TARVOL_BUTTON_DIR);
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  ASSERT_NE(view, nullptr);

  view->command(IDM_CONTROL);
  ASSERT_NE(hCentralDlg, 0);
  Dialog* control = DialogFromHandle(hCentralDlg);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->windowTitle().toStdString(), "Attractor: 0: 2D Attractor 0");
  EXPECT_EQ(Popup(view)[0], "60 Close Control");

  // Draw from the popup takes the dialog's fields as they stand, unchecked.
  control->setItemText(610, "77");
  view->command(IDM_DRAW);
  // The number typed into field 610 has reached the view, although the command came from the popup
  // and not from the dialog.
  EXPECT_EQ(view->state().dwNumPoints, 77u);
  EXPECT_TRUE(view->timerRunning());
  EXPECT_EQ(control->itemText(591), "STOP");
  ASSERT_TRUE(RunToEnd(view));
  EXPECT_EQ(control->itemText(591), "Draw");

  if (buttons) {
    view->command(IDM_JUSTIFY);
    EXPECT_NE(hJustifyDlg, 0);
    EXPECT_EQ(Popup(view)[1], "61 Close Justify");
    // The same command opens the dialog when it is closed and closes it when it is open.
    view->command(IDM_JUSTIFY);
    EXPECT_EQ(hJustifyDlg, 0);
  }
  view->command(IDM_CONTROL);
  EXPECT_EQ(hCentralDlg, 0);

  // Closing a view closes the open command dialog with it.
  view->command(IDM_CONTROL);
  ASSERT_NE(hCentralDlg, 0);
  view->subWindow()->close();
  EXPECT_EQ(hCentralDlg, 0);
  EXPECT_TRUE(messages.empty());
}

// With the Axis box checked, the scale a justify step drew comes back with the
// picture after a zoom and after Zoom Back; unchecked, the view is only cleared.
TEST_F(ViewTest, AxisScaleComesBackAfterAZoomAndZoomBack) {
  for (const uint16_t type : {kView2D, kViewBifurcation}) {
    for (const int axis : {1, 0}) {
      SCOPED_TRACE(std::to_string(type) + (axis ? " with Axis" : " without"));
      if (type == kView2D)
        MakeHenon();
      else
        MakeLogistic();
      ViewWindow* view = OpenView(type);
      ASSERT_NE(view, nullptr);
      bScale2D = axis;
      // The vertical axis of the scale runs down column 5; no tick has drawn yet.
      const auto scaled = [&] {
        const QImage& image = view->image();
        return (image.pixel(5, view->state().heightpix / 2) & 0xFFFFFF) == 0xFF0000u;
      };
      Drag(view, QPoint(20, 20), QPoint(120, 90));
      ASSERT_TRUE(view->timerRunning());
      EXPECT_EQ(scaled(), axis == 1) << "after the zoom";
      view->drawStop();
      view->command(IDM_ZOOMBACK);
      EXPECT_EQ(scaled(), axis == 1) << "after Zoom Back";
      view->drawStop();
      bScale2D = 0;
      CloseAttractor(view->state().wAttr);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

TEST_F(ViewTest, ZoomBackReturnsExactlyThroughZoomsAndJustifySteps) {
  const bool buttons = LoadButtonLibrary(TARVOL_BUTTON_DIR);
  MakeAttractor({"x=y+1-a*x^2", "y=x*b", "z=x*y"}, {{'a', 1.4}, {'b', 0.3}});
  ViewWindow* flat = OpenView(kView2D);
  const std::vector<std::string> empty = {"63 Save Picture...", "64 Density...",
                                          "65 Zoom Back (grayed)", "66 Lyapunov exponents...",
                                          "67 Constants...", "68 Poincar\xc3\xa9 Section..."};
  EXPECT_EQ(Popup(flat, 1), empty);
  flat->command(IDM_ZOOMBACK);  // nothing to go back to
  EXPECT_FALSE(flat->timerRunning());

  std::vector<Region> regions = {RegionOf(flat)};
  Drag(flat, QPoint(20, 20), QPoint(120, 90));
  flat->drawStop();
  regions.push_back(RegionOf(flat));
  if (buttons) {
    ASSERT_EQ(OpenJustifyDlg(0, 0, hwndFrame), 1);
    Dialog* j = DialogFromHandle(hJustifyDlg);
    for (int id : {20, 25, int(kCmdAxisBox), 24}) {  // the Axis box moves nothing
      j->command(id, 'Z');
      if (!(RegionOf(flat) == regions.back())) regions.push_back(RegionOf(flat));
    }
    ASSERT_EQ(regions.size(), 5u);
  }
  Drag(flat, QPoint(10, 10), QPoint(60, 60));
  flat->drawStop();
  EXPECT_EQ(Popup(flat, 1)[2], "65 Zoom Back");
  while (regions.size() > 0) {
    flat->command(IDM_ZOOMBACK);
    EXPECT_EQ(RegionOf(flat), regions.back()) << regions.size();
    EXPECT_TRUE(flat->timerRunning());  // drawn again at once, as after a zoom
    flat->drawStop();
    regions.pop_back();
  }
  EXPECT_EQ(Popup(flat, 1), empty);

  // A 3D view goes back through its rotations and zooms, context byte for byte.
  if (!buttons) return;
  ViewWindow* solid = OpenView(kView3D);
  const uint16_t slot = solid->state().wWin;
  const three start = *Attractor[0].repr[slot].lpThree;
  ASSERT_EQ(OpenJustifyDlg(0, slot, hwndFrame), 1);
  Dialog* j = DialogFromHandle(hJustifyDlg);
  for (int id : {11, 25, 20}) j->command(id, 'Z');
  for (int i = 0; i < 3; ++i) solid->command(IDM_ZOOMBACK);
  solid->drawStop();
  EXPECT_EQ(std::memcmp(&start, Attractor[0].repr[slot].lpThree, sizeof start), 0);
  EXPECT_FALSE(solid->canZoomBack());
}
