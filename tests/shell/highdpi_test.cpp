// Views on a scaled screen count device pixels. ctest runs these again with
// QT_SCALE_FACTOR 1.25, 1.5 and 2 (tests/CMakeLists.txt); at scale 1 they hold
// as well.
#include <cmath>

#include "shell/orbitswnd.h"
#include "view/mapping.h"
#include "shell_fixture.h"

namespace {

double ScaleAsked() {
  const QByteArray s = qgetenv("QT_SCALE_FACTOR");
  return s.isEmpty() ? 1.0 : s.toDouble();
}

QSize DeviceSize(const QWidget* w, double s) {
  return QSize(int(std::ceil(w->width() * s - 1e-9)), int(std::ceil(w->height() * s - 1e-9)));
}

}  // namespace

using HighDpiTest = ShellTest;

TEST_F(HighDpiTest, AViewDrawsInDevicePixelsAndShowsThemOneToOne) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  ASSERT_NE(view, nullptr);
  const double s = view->devicePixelRatioF();
  EXPECT_DOUBLE_EQ(s, ScaleAsked());
  const ViewState& v = view->state();
  const QSize device = DeviceSize(view, s);
  EXPECT_EQ(view->image().size(), device);
  EXPECT_EQ(QSize(v.widthpix, v.heightpix), device);

  view->state().dwNumPoints = 20000;
  view->command(IDM_DRAW);
  ASSERT_TRUE(RunToEnd(view));
  const QImage& image = view->image();
  // Points are single device pixels: at scale 2 a picture drawn in logical pixels
  // and blown up would ink whole 2 x 2 blocks and leave no inked pixel alone.
  int lone = 0;
  for (int y = 1; y + 1 < image.height(); ++y)
    for (int x = 1; x + 1 < image.width(); ++x) {
      if ((image.pixel(x, y) & 0xffffff) == 0xffffff) continue;
      const bool white = (image.pixel(x + 1, y) & 0xffffff) == 0xffffff &&
                         (image.pixel(x - 1, y) & 0xffffff) == 0xffffff &&
                         (image.pixel(x, y + 1) & 0xffffff) == 0xffffff &&
                         (image.pixel(x, y - 1) & 0xffffff) == 0xffffff;
      lone += white;
    }
  EXPECT_GT(lone, 0);

  // The window shows the picture pixel for pixel.
  QCoreApplication::processEvents();
  const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), device);
  int differ = 0;
  for (int y = 0; y < device.height(); ++y)
    for (int x = 0; x < device.width(); ++x) differ += shown.pixel(x, y) != image.pixel(x, y);
  EXPECT_EQ(differ, 0);

  // A new size is counted in device pixels too.
  view->subWindow()->resize(view->subWindow()->size() + QSize(31, 17));
  QCoreApplication::processEvents();
  EXPECT_EQ(view->image().size(), DeviceSize(view, s));
  EXPECT_EQ(QSize(v.widthpix, v.heightpix), DeviceSize(view, s));
}

TEST_F(HighDpiTest, AZoomDragIsMeasuredInDevicePixels) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  ASSERT_NE(view, nullptr);
  const double s = view->devicePixelRatioF();
  const QPointF from(30.5, 20.25), to(150.75, 110.5);
  representation expected = Attractor[0].repr[view->state().wWin];
  ZoomRegion(expected, view->state().widthpix, view->state().heightpix, uint16_t(from.x() * s),
             uint16_t(from.y() * s), uint16_t(to.x() * s), uint16_t(to.y() * s));

  Mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Mouse(view, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  Mouse(view, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Mouse(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  const representation& r = Attractor[0].repr[view->state().wWin];
  EXPECT_EQ(r.dConMin, expected.dConMin);
  EXPECT_EQ(r.dConMax, expected.dConMax);
  EXPECT_EQ(r.dVarMin, expected.dVarMin);
  EXPECT_EQ(r.dVarMax, expected.dVarMax);
  view->drawStop();
}

// The periodic orbits over a bifurcation view are placed in its device pixels:
// the logistic map's fixed point 1 - 1/r at r = 2.8 is a black line where the
// sweep would put it.
TEST_F(HighDpiTest, TheOrbitsLieOnTheDiagramsDevicePixels) {
  MakeAttractor({"x=r*x*(1-x)"}, {{'r', 3.2}});
  ViewWindow* view = OpenView(kViewBifurcation);
  ASSERT_NE(view, nullptr);
  view->drawStop();
  const ViewState& v = view->state();
  SetRegionUp(Attractor[v.wAttr].repr[v.wWin], 2.5, 4, 0, 1);
  view->command(IDM_ORBITS);
  OrbitsWindow* w = OrbitsWindow::Of(view);
  ASSERT_NE(w, nullptr);
  QElapsedTimer clock;
  clock.start();
  while (w->computing() && clock.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_FALSE(w->computing());
  const QImage shown = view->grab().toImage();
  ASSERT_EQ(shown.size(), DeviceSize(view, view->devicePixelRatioF()));
  const OverlayFrame f = FrameOf(Attractor[v.wAttr].repr[v.wWin], v.widthpix, v.heightpix);
  const int x = int(f.X(2.8)), y = int(f.Y(1 - 1 / 2.8));
  int black = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    const QRgb p = shown.pixel(x, y + dy);
    black += std::max({qRed(p), qGreen(p), qBlue(p)}) < 100;
  }
  EXPECT_GT(black, 0);
}
