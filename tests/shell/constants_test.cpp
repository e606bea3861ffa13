// The constants window: sliders and exact fields that set an attractor's
// constants and start point, and what follows from a change.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>

#include "model/fieldnumber.h"
#include "platform/dialog.h"
#include "shell/constantswnd.h"
#include "shell/densitywnd.h"
#include "shell/dialogs.h"
#include "shell_fixture.h"

namespace {

class ConstantsTest : public ShellTest {
 protected:
  ViewWindow* view = nullptr;
  ConstantsWindow* window = nullptr;

  void OpenHenon() {
    MakeHenon();
    view = OpenView(kView2D);
    ASSERT_NE(view, nullptr);
    view->command(IDM_CONSTANTS);
    window = ConstantsWindow::Of(view);
    ASSERT_NE(window, nullptr);
  }
  int Row(char letter, bool start = false) const {
    for (int r = 0; r < window->rowCount(); ++r)
      if (window->letter(r) == letter && window->isStart(r) == start) return r;
    return -1;
  }
  double Constant(char c) const { return GETVALUE(Attractor[0].hVarConstList, c); }
  // A slider dragged through these positions and let go.
  void Drag(int r, std::initializer_list<int> positions) {
    QSlider* s = window->slider(r);
    s->setSliderDown(true);
    for (int p : positions) s->setValue(p);
    s->setSliderDown(false);
  }
  void Type(QLineEdit* e, const char* text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, QString::fromLatin1(text));
    QTest::keyClick(e, Qt::Key_Return);
  }
  static std::string Text(const QLineEdit* e) { return e->text().toStdString(); }
};

TEST_F(ConstantsTest, PopupOpensOneWindowOfRowsForConstantsAndStartPoint) {
  OpenHenon();
  {
    std::unique_ptr<QMenu> menu = view->buildPopup();
    const QList<QAction*> actions = menu->actions();
    // Just before the Poincare section, the popup's last entry.
    ASSERT_GE(actions.size(), 2);
    const QAction* constants = actions[actions.size() - 2];
    EXPECT_EQ(constants->text().toStdString(), "Constants...");
    EXPECT_EQ(constants->data().toInt(), int(IDM_CONSTANTS));
    EXPECT_EQ(actions.back()->data().toInt(), int(IDM_SECTION));
  }
  EXPECT_EQ(window->windowTitle().toStdString(), "Attractor: 0: Constants of 2D Attractor 0");
  view->command(IDM_CONSTANTS);  // the same window again
  EXPECT_EQ(ConstantsWindow::Of(view), window);

  struct Expected {
    char letter;
    bool start;
    const char *name, *value, *low, *high;
  };
  // Ranges of +/- 50 %, -1..1 about 0; start point 0 of a Henon map is (0, 0).
  const Expected rows[] = {
      {'a', false, "a", "1.400000", "0.700000", "2.100000"},
      {'b', false, "b", "0.300000", "0.150000", "0.450000"},
      {'x', true, "start x", "0.000000", "-1.000000", "1.000000"},
      {'y', true, "start y", "0.000000", "-1.000000", "1.000000"},
  };
  ASSERT_EQ(window->rowCount(), 4);
  for (int r = 0; r < 4; ++r) {
    const Expected& e = rows[r];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(window->letter(r), e.letter);
    EXPECT_EQ(window->isStart(r), e.start);
    EXPECT_EQ(window->slider(r)->accessibleName().toStdString(), e.name);
    EXPECT_EQ(Text(window->valueField(r)), e.value);
    EXPECT_EQ(Text(window->lowField(r)), e.low);
    EXPECT_EQ(Text(window->highField(r)), e.high);
  }
  // Tab goes along a row as it reads, then to the next.
  EXPECT_EQ(window->lowField(0)->nextInFocusChain(), window->slider(0));
  EXPECT_EQ(window->slider(0)->nextInFocusChain(), window->highField(0));
  EXPECT_EQ(window->highField(0)->nextInFocusChain(), window->valueField(0));
  EXPECT_EQ(window->valueField(0)->nextInFocusChain(), window->lowField(1));
  // The letter's label names its slider as the letter.
  for (QLabel* l : window->findChildren<QLabel*>())
    if (l->text() == "a") {
      EXPECT_EQ(l->buddy(), window->slider(0));
    }

  // It closes with its view.
  view->subWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(frame->findChildren<ConstantsWindow*>().isEmpty());
}

TEST_F(ConstantsTest, SliderPositionsSetTheValueExactlyAndRestartTheView) {
  OpenHenon();
  const int a = Row('a');
  const int runs = view->runs();
  struct Case {
    int position;
    double value;
  };
  // lo + (hi - lo) * p / 1000 on [0.7, 2.1], the ends exactly.
  const Case cases[] = {
      {0, 0.7},
      {1000, 2.1},
      {250, 0.7 + (2.1 - 0.7) * 250 / 1000},
      {731, 0.7 + (2.1 - 0.7) * 731 / 1000},
  };
  int expectedRuns = runs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    window->slider(a)->setValue(c.position);
    EXPECT_EQ(Constant('a'), c.value);
    EXPECT_EQ(window->valueAt(a, c.position), c.value);
    EXPECT_EQ(Text(window->valueField(a)), FormatFieldNumber(c.value));
    EXPECT_EQ(view->runs(), ++expectedRuns);  // drawn again at once
    EXPECT_EQ(view->state().wRun, view->handle());
  }
  // Nothing else moved: the other constant, the start point, the region.
  EXPECT_EQ(Constant('b'), 0.3);
  EXPECT_EQ(Attractor[0].dStart[0], 0.0);
  // A step of the keyboard is one position.
  window->slider(a)->setFocus();
  QTest::keyClick(window->slider(a), Qt::Key_Left);
  EXPECT_EQ(Constant('a'), 0.7 + (2.1 - 0.7) * 730 / 1000);
  ASSERT_TRUE(RunToEnd(view));
  EXPECT_GT(Inked(view->image()), 0);
}

TEST_F(ConstantsTest, AChangeRestartsADrawingViewOfTheAttractorAndTheDensityWindow) {
  OpenHenon();
  ViewWindow* other = OpenView(kView2D);
  other->state().dwNumPoints = 100000000;
  other->drawStart();
  ASSERT_EQ(Attractor[0].bStatus, int16_t(other->handle()));
  view->command(IDM_DENSITY);
  DensityWindow* d = DensityWindow::Of(view);
  ASSERT_NE(d, nullptr);
  while (d->starting() || d->runs() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const int densityRuns = d->runs();

  window->slider(Row('b'))->setValue(600);
  // The other view's run stopped; this one draws the new constant.
  EXPECT_FALSE(other->timerRunning());
  EXPECT_EQ(Attractor[0].bStatus, int16_t(view->handle()));
  // The density window started again at once, not at its next tick.
  EXPECT_EQ(d->runs(), densityRuns + 1);
  while (d->starting()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // Two moves while a run starts: the window follows the last, once there.
  window->slider(Row('b'))->setValue(610);
  window->slider(Row('b'))->setValue(620);
  while (d->starting()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(d->runs(), densityRuns + 3);
  d->tick();
  EXPECT_EQ(d->runs(), densityRuns + 3);  // it counts the last value already
}

TEST_F(ConstantsTest, TheCommandDialogShowsTheNewValuesAndKeepsThem) {
  OpenHenon();
  view->command(IDM_CONTROL);
  ASSERT_NE(hCentralDlg, 0);
  Dialog* control = DialogFromHandle(hCentralDlg);
  window->slider(Row('a'))->setValue(1000);
  window->slider(Row('x', true))->setValue(750);
  EXPECT_EQ(control->listText(609, 0), "a=2.100000");  // the constants box
  EXPECT_EQ(control->itemText(604), "0.500000");        // start x
  // Its next transfer writes what it shows: the new values stay.
  CommandDialogToAttr(hCentralDlg, kView2D, 0, 0);
  EXPECT_EQ(Constant('a'), 2.1);
  EXPECT_EQ(Attractor[0].dStart[0], 0.5);
}

TEST_F(ConstantsTest, TypedValuesAndRangesAreExactAndBadTextChangesNothing) {
  OpenHenon();
  const int a = Row('a');
  Type(window->valueField(a), "1.41421356237");
  EXPECT_EQ(Constant('a'), 1.41421356237);
  EXPECT_EQ(Text(window->valueField(a)), "1.41421356237");
  // Beyond the range: the range widens to hold it, the slider at its end.
  Type(window->valueField(a), "3.5");
  EXPECT_EQ(Constant('a'), 3.5);
  EXPECT_EQ(Text(window->highField(a)), "3.500000");
  EXPECT_EQ(window->slider(a)->value(), ConstantsWindow::kSliderSteps);
  EXPECT_TRUE(window->message().isEmpty());

  const int runs = view->runs();
  struct Bad {
    QLineEdit* field;
    const char* text;
  };
  const Bad bad[] = {
      {window->valueField(a), "abc"},
      {window->lowField(a), "4"},  // above the right end
      {window->highField(a), "nan"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    Type(b.field, b.text);
    EXPECT_FALSE(window->message().isEmpty());
    EXPECT_EQ(Constant('a'), 3.5);
    EXPECT_EQ(view->runs(), runs);
  }
  EXPECT_EQ(Text(window->lowField(a)), "0.700000");
  EXPECT_EQ(Text(window->highField(a)), "3.500000");
  // A new range: the slider's positions stand for it, the value stays.
  Type(window->lowField(a), "-1");
  Type(window->highField(a), "1");
  EXPECT_EQ(Constant('a'), 3.5);
  window->slider(a)->setValue(0);
  EXPECT_EQ(Constant('a'), -1.0);
  EXPECT_TRUE(window->message().isEmpty());
}

TEST_F(ConstantsTest, CtrlZStepsBackAndForthThroughTheChangesADragBeingOne) {
  OpenHenon();
  const int a = Row('a'), b = Row('b'), x = Row('x', true);
  Drag(a, {100, 200, 300});  // one change
  window->slider(b)->setValue(0);
  Type(window->valueField(x), "0.25");
  const double a300 = window->valueAt(a, 300);
  EXPECT_EQ(Constant('a'), a300);

  QWidget* focus = window->valueField(x);  // the field's own undo gives way
  auto key = [&](Qt::KeyboardModifiers m) { QTest::keyClick(focus, Qt::Key_Z, m); };
  struct Step {
    Qt::KeyboardModifiers keys;
    double a, b, x;
  };
  const Step steps[] = {
      {Qt::ControlModifier, a300, 0.15, 0.0},
      {Qt::ControlModifier, a300, 0.3, 0.0},
      {Qt::ControlModifier, 1.4, 0.3, 0.0},
      {Qt::ControlModifier, 1.4, 0.3, 0.0},  // nothing further back
      {Qt::ControlModifier | Qt::ShiftModifier, a300, 0.3, 0.0},
      {Qt::ControlModifier | Qt::ShiftModifier, a300, 0.15, 0.0},
      {Qt::ControlModifier, a300, 0.3, 0.0},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    key(s.keys);
    EXPECT_EQ(Constant('a'), s.a);
    EXPECT_EQ(Constant('b'), s.b);
    EXPECT_EQ(Attractor[0].dStart[0], s.x);
  }
  EXPECT_EQ(Text(window->valueField(b)), "0.300000");
  // A new change after a step back ends the way forward.
  window->slider(b)->setValue(1000);
  EXPECT_FALSE(window->canRedo());
  EXPECT_EQ(Constant('b'), 0.45);
}

TEST_F(ConstantsTest, FollowsTheActiveStartPointAndConstantsChangedElsewhere) {
  OpenHenon();
  Attractor[0].wNumStart = 1;
  Attractor[0].wActStart = 1;
  Attractor[0].dStart[10] = 0.5;
  SETVALUE(Attractor[0].hVarConstList, 'b', 0.25);
  window->follow();
  EXPECT_EQ(Text(window->valueField(Row('b'))), "0.250000");
  const int x = Row('x', true);
  EXPECT_EQ(Text(window->valueField(x)), "0.500000");
  window->slider(x)->setValue(0);
  EXPECT_EQ(Attractor[0].dStart[10], 0.25);  // 0.5 - 50 %
  EXPECT_EQ(Attractor[0].dStart[0], 0.0);
}

}  // namespace
