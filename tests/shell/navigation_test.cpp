// The mouse and the keys on a view: wheel zoom about the cursor, panning, the 3D
// turn drag, arrows, +/- and Home; each step drawn at once and kept for Zoom Back.
#include <QKeyEvent>
#include <QWheelEvent>
#include <cmath>

#include "shell/densitywnd.h"
#include "shell_fixture.h"
#include "view/regionhistory.h"

namespace {

struct Region {
  double conMin, conMax, varMin, varMax;
  bool operator==(const Region&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Region& r) {
  return o << r.conMin << ".." << r.conMax << " x " << r.varMin << ".." << r.varMax;
}

class NavigationTest : public ShellTest {
 protected:
  // A view of the Henon map 256 x 128 pixels on the region 0..2 x 0..1.
  ViewWindow* Open(uint16_t type) {
    if (!AttractorInUse(0)) MakeAttractor({"x=y+1-a*x^2", "y=x*b", "z=x*y"}, {{'a', 1.4}, {'b', 0.3}});
    ViewWindow* view = OpenView(type);
    EXPECT_NE(view, nullptr);
    QMdiSubWindow* sub = view->subWindow();
    sub->resize(sub->size() + QSize(256, 128) - view->size());
    EXPECT_EQ(view->state().widthpix, 256);
    Set(view, {0, 2, 0, 1});
    return view;
  }
  static representation& Repr(ViewWindow* v) { return Attractor[v->state().wAttr].repr[v->state().wWin]; }
  static void Set(ViewWindow* v, const Region& g) {
    representation& r = Repr(v);
    r.dConMin = g.conMin, r.dConMax = g.conMax, r.dVarMin = g.varMin, r.dVarMax = g.varMax;
  }
  static Region Get(ViewWindow* v) {
    const representation& r = Repr(v);
    return {r.dConMin, r.dConMax, r.dVarMin, r.dVarMax};
  }
  static void Wheel(QWidget* w, QPointF p, int delta) {
    QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
  }
  static void Press(QWidget* w, QPointF p, Qt::MouseButton b, Qt::KeyboardModifiers m = {}) {
    QMouseEvent e(QEvent::MouseButtonPress, p, w->mapToGlobal(p), b, b, m);
    QApplication::sendEvent(w, &e);
  }
  static void Move(QWidget* w, QPointF p, Qt::MouseButton b, Qt::KeyboardModifiers m = {}) {
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, b, m);
    QApplication::sendEvent(w, &e);
  }
  static void Release(QWidget* w, QPointF p, Qt::MouseButton b, Qt::KeyboardModifiers m = {}) {
    QMouseEvent e(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), b, Qt::NoButton, m);
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(NavigationTest, WheelZoomsAboutTheCursorAndZoomBackUndoesEachNotch) {
  dZooming2D = 2;
  for (uint16_t type : {kView2D, kViewBifurcation}) {
    SCOPED_TRACE(type);
    ViewWindow* view = Open(type);
    const int runs = view->runs();
    // Column 64 is 0.5 across, row 64 is 0.5 down: both stay where they are.
    Wheel(view, QPointF(64, 64), 120);
    EXPECT_EQ(Get(view), (Region{0.25, 1.25, 0.25, 0.75}));
    EXPECT_EQ(view->runs(), runs + 1);  // drawn at once
    Wheel(view, QPointF(0, 0), -240);    // two notches out about the top left
    EXPECT_EQ(Get(view), (Region{0.25, 4.25, 0.25, 2.25}));
    view->command(IDM_ZOOMBACK);
    EXPECT_EQ(Get(view), (Region{0.25, 1.25, 0.25, 0.75}));
    view->command(IDM_ZOOMBACK);
    EXPECT_EQ(Get(view), (Region{0, 2, 0, 1}));
    view->drawStop();
  }
  // A 3D view zooms its context, by dZooming3D a notch.
  dZooming3D = 1.25;
  ViewWindow* solid = Open(kView3D);
  const double zoom = Repr(solid).lpThree->zoom;
  Wheel(solid, QPointF(10, 10), 120);
  EXPECT_DOUBLE_EQ(Repr(solid).lpThree->zoom, zoom * 1.25);
  EXPECT_TRUE(solid->canZoomBack());
}

TEST_F(NavigationTest, MiddleOrShiftDragPansAndRecordsOnceForZoomBack) {
  struct Case {
    const char* name;
    Qt::MouseButton button;
    Qt::KeyboardModifiers keys;
  };
  const Case cases[] = {{"middle", Qt::MiddleButton, {}}, {"shift+left", Qt::LeftButton, Qt::ShiftModifier}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewWindow* view = Open(kView2D);
    const int runs = view->runs();
    // A quarter of the window right and down, in two moves.
    Press(view, QPointF(100, 50), c.button, c.keys);
    Move(view, QPointF(132, 66), c.button, c.keys);
    Move(view, QPointF(164, 82), c.button, c.keys);
    Release(view, QPointF(164, 82), c.button, c.keys);
    EXPECT_EQ(Get(view), (Region{-0.5, 1.5, -0.25, 0.75}));
    EXPECT_EQ(view->state().wDrag, 0);  // no zoom rectangle
    EXPECT_EQ(view->runs(), runs + 2);  // drawn with every move
    view->command(IDM_ZOOMBACK);        // the whole drag at once
    EXPECT_EQ(Get(view), (Region{0, 2, 0, 1}));
    EXPECT_FALSE(view->canZoomBack());
    view->drawStop();
    view->subWindow()->close();
  }
  // A 3D view shifts its context by the pixels dragged.
  ViewWindow* solid = Open(kView3D);
  const three before = *Repr(solid).lpThree;
  Press(solid, QPointF(10, 10), Qt::MiddleButton);
  Move(solid, QPointF(30, 5), Qt::MiddleButton);
  Release(solid, QPointF(30, 5), Qt::MiddleButton);
  EXPECT_DOUBLE_EQ(Repr(solid).lpThree->transx, before.transx + 20);
  EXPECT_DOUBLE_EQ(Repr(solid).lpThree->transy, before.transy - 5);
}

TEST_F(NavigationTest, LeftDragTurnsA3DViewByTheJustifyDialogsSteps) {
  dRotationAngle = 80;
  ViewWindow* solid = Open(kView3D);
  const three start = *Repr(solid).lpThree;
  const double step = 3.1415926 / 80 / ViewWindow::kTurnPixels;  // radians a pixel
  const int runs = solid->runs();
  Press(solid, QPointF(100, 50), Qt::LeftButton);
  Move(solid, QPointF(120, 50), Qt::LeftButton);  // right: as "Turn right", about y
  Move(solid, QPointF(140, 60), Qt::LeftButton);  // and down: as "Turn down", about x
  EXPECT_TRUE(solid->timerRunning());             // drawing while the drag goes on
  Release(solid, QPointF(140, 60), Qt::LeftButton);
  const three& t = *Repr(solid).lpThree;
  EXPECT_NEAR(t.y, start.y - 40 * step, 1e-12);
  EXPECT_NEAR(t.x, start.x + 10 * step, 1e-12);
  EXPECT_EQ(t.z, start.z);
  EXPECT_EQ(solid->runs(), runs + 2);
  EXPECT_EQ(solid->state().wDrag, 0);
  solid->command(IDM_ZOOMBACK);
  EXPECT_EQ(std::memcmp(&start.Matrix, &Repr(solid).lpThree->Matrix, sizeof start.Matrix), 0);
}

TEST_F(NavigationTest, ArrowsPanPlusMinusZoomAndHomeReturnsToTheOpeningRegion) {
  dZooming2D = 2;
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  const ViewRegion opened = TakeRegion(0, view->state().wWin);
  QMdiSubWindow* sub = view->subWindow();
  sub->resize(sub->size() + QSize(256, 128) - view->size());
  Set(view, {0, 2, 0, 1});
  struct Case {
    int key;
    Region after;
  };
  // An arrow looks that way, a tenth of the window; +/- zoom about the centre.
  const Case cases[] = {
      {Qt::Key_Left, {-0.2, 1.8, 0, 1}},       {Qt::Key_Right, {0, 2, 0, 1}},
      {Qt::Key_Down, {0, 2, 0.1, 1.1}},        {Qt::Key_Up, {0, 2, 0, 1}},
      {Qt::Key_Plus, {0.5, 1.5, 0.25, 0.75}},  {Qt::Key_Minus, {0, 2, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    QTest::keyClick(view, Qt::Key(c.key));
    const Region got = Get(view);
    EXPECT_NEAR(got.conMin, c.after.conMin, 1e-15);
    EXPECT_NEAR(got.conMax, c.after.conMax, 1e-15);
    EXPECT_NEAR(got.varMin, c.after.varMin, 1e-15);
    EXPECT_NEAR(got.varMax, c.after.varMax, 1e-15);
  }
  QTest::keyClick(view, Qt::Key_Home);
  EXPECT_TRUE(SameRegion(TakeRegion(0, view->state().wWin), opened));
  view->command(IDM_ZOOMBACK);  // Home is a step too
  EXPECT_NEAR(Get(view).conMax, 2, 1e-15);
}

TEST_F(NavigationTest, AStepRestartsTheDensityWindowAtOnceAndItsWheelZoomsTheView) {
  dZooming2D = 2;
  ViewWindow* view = Open(kView2D);
  view->command(IDM_DENSITY);
  DensityWindow* d = DensityWindow::Of(view);
  ASSERT_NE(d, nullptr);
  while (d->starting() || d->runs() == 0 || d->pictureRun() != d->runs())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_EQ(d->pictureSize().width(), 256);
  const double middle = d->pictureSize().height() / 2.0;  // the tool bar leaves it 128 or so
  const int runs = d->runs();
  frame->client()->setActiveSubWindow(view->subWindow());
  Wheel(view, QPointF(64, 64), 120);
  EXPECT_EQ(d->runs(), runs + 1);
  view->command(IDM_ZOOMBACK);
  view->drawStop();
  for (int settle = 0; settle < 2; ++settle) {
    while (d->starting()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    d->tick();
  }
  while (d->starting()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // The same notch on the density picture: the view's region, about that point.
  EXPECT_EQ(Get(view), (Region{0, 2, 0, 1}));
  const int before = d->runs();
  Wheel(d->canvas(), QPointF(64, middle), 120);
  EXPECT_EQ(Get(view), (Region{0.25, 1.25, 0.25, 0.75}));
  EXPECT_TRUE(view->timerRunning());
  EXPECT_EQ(d->runs(), before + 1);
}

}  // namespace
