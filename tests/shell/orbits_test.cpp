#include <QElapsedTimer>
#include <QMenu>
#include <QTableWidget>
#include <system_error>

#include "engine/pool.h"
#include "model/changes.h"
#include "shell/orbitswnd.h"
#include "shell_fixture.h"
#include "view/mapping.h"

namespace {

class OrbitsTest : public ShellTest {
 protected:
  // The view's right-button menu entry of the orbits: "caption", "caption (checked)",
  // or empty when the menu has none.
  static std::string Entry(ViewWindow* view) {
    std::unique_ptr<QMenu> menu = view->buildPopup();
    for (QAction* a : menu->actions())
      if (a->data().toInt() == IDM_ORBITS)
        return a->text().toStdString() + (a->isChecked() ? " (checked)" : "");
    return {};
  }

  // The logistic map's bifurcation view over r in [2.5, 4], x up from 0 to 1,
  // stopped so that its picture stays as it is.
  ViewWindow* Logistic() {
    MakeAttractor({"x=r*x*(1-x)"}, {{'r', 3.2}});
    ViewWindow* view = OpenView(kViewBifurcation);
    if (!view) return nullptr;
    view->drawStop();
    SetRegionUp(Attractor[view->state().wAttr].repr[view->state().wWin], 2.5, 4, 0, 1);
    return view;
  }

  // Lets the events run until the window has its orbits (or a generous while passed).
  static bool Computed(OrbitsWindow* w) {
    QElapsedTimer clock;
    clock.start();
    while (w->computing() && clock.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !w->computing();
  }

  // Pixels where what the view shows differs from its picture: the overlay.
  static int Overlaid(ViewWindow* view) {
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& picture = view->image();
    int n = 0;
    for (int y = 0; y < std::min(shown.height(), picture.height()); ++y)
      for (int x = 0; x < std::min(shown.width(), picture.width()); ++x)
        if (shown.pixel(x, y) != picture.pixel(x, y)) ++n;
    return n;
  }
};

TEST_F(OrbitsTest, EntryOnBifurcationViewsTogglesTheOverlayAndItsList) {
  MakeHenon();
  for (uint16_t type : {kView2D, kView3D}) {
    ViewWindow* view = OpenView(type);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Entry(view), "") << type;
    view->command(IDM_ORBITS);  // not for these views
    EXPECT_EQ(OrbitsWindow::Of(view), nullptr);
  }
  ViewWindow* view = Logistic();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(Entry(view), "Periodic Orbits...");
  std::unique_ptr<QMenu> menu = view->buildPopup();
  EXPECT_EQ(menu->actions().back()->data().toInt(), IDM_ORBITS);  // after every other entry
  view->command(IDM_ORBITS);
  OrbitsWindow* w = OrbitsWindow::Of(view);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Entry(view), "Periodic Orbits... (checked)");
  EXPECT_EQ(w->windowTitle().toStdString(), "Attractor: 1: Periodic Orbits of Bifurkation 0");
  ASSERT_TRUE(Computed(w));
  EXPECT_GT(Overlaid(view), 100);
  // A new size or vertical range places the orbits anew; a new constant range
  // follows them again, and until then they are not shown.
  view->subWindow()->resize(view->subWindow()->size() + QSize(60, 40));
  QCoreApplication::processEvents();
  view->drawStop();
  w->follow();
  EXPECT_FALSE(w->computing());
  EXPECT_GT(Overlaid(view), 100);
  representation& r = Attractor[view->state().wAttr].repr[view->state().wWin];
  SetRegionUp(r, 2.5, 4, -0.5, 1.5);
  NoteModelChange();
  w->follow();
  EXPECT_FALSE(w->computing());
  EXPECT_GT(Overlaid(view), 100);
  r.dConMax = 3.9;
  NoteModelChange();
  EXPECT_EQ(Overlaid(view), 0);
  w->follow();
  EXPECT_TRUE(w->computing());
  ASSERT_TRUE(Computed(w));
  view->command(IDM_ORBITS);
  EXPECT_EQ(OrbitsWindow::Of(view), nullptr);
  EXPECT_EQ(Entry(view), "Periodic Orbits...");
  EXPECT_EQ(Overlaid(view), 0);
}

// The list holds the logistic map's period doublings r1, r2, r3 in order, with their
// multiplier -1; the fixed point's stable branch is drawn black on the view.
TEST_F(OrbitsTest, LogisticListsItsPeriodDoublingsAndDrawsTheBranches) {
  ViewWindow* view = Logistic();
  ASSERT_NE(view, nullptr);
  view->command(IDM_ORBITS);
  OrbitsWindow* w = OrbitsWindow::Of(view);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->computing());
  ASSERT_TRUE(Computed(w));
  std::vector<std::pair<double, int>> doublings;
  for (const SpecialPoint& p : w->specials())
    if (p.kind == SpecialKind::kPeriodDoubling) doublings.push_back({p.at.c, p.period});
  ASSERT_GE(doublings.size(), 3u) << w->status().toStdString();
  const double r[] = {3, 3.449489743, 3.544090359};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(doublings[size_t(k)].first, r[k], 1e-8) << k;
    EXPECT_EQ(doublings[size_t(k)].second, 1 << k);
  }
  QTableWidget* t = w->table();
  ASSERT_EQ(t->rowCount(), int(w->specials().size()));
  int row = 0;
  while (w->specials()[size_t(row)].kind != SpecialKind::kPeriodDoubling) ++row;
  EXPECT_EQ(t->item(row, 0)->text().toStdString(), "period doubling");
  EXPECT_EQ(t->item(row, 1)->text().toStdString(), "3");
  EXPECT_EQ(t->item(row, 2)->text().toStdString(), "1");
  EXPECT_EQ(t->item(row, 3)->text().toStdString(), "-1");
  EXPECT_EQ(t->horizontalHeaderItem(1)->text().toStdString(), "r");

  // At r = 2.8 the fixed point 1 - 1/r, a black line over the view's picture.
  const QImage shown = view->grab().toImage();
  const ViewState& v = view->state();
  const OverlayFrame f = FrameOf(Attractor[v.wAttr].repr[v.wWin], v.widthpix, v.heightpix);
  const int x = int(f.X(2.8)), y = int(f.Y(1 - 1 / 2.8));
  // Black, not the sweep's red.
  const auto dark = [&](const QImage& image) {
    bool d = false;
    for (int dy = -2; dy <= 2; ++dy) {
      const QRgb p = image.pixel(x, y + dy);
      d = d || std::max({qRed(p), qGreen(p), qBlue(p)}) < 100;
    }
    return d;
  };
  EXPECT_TRUE(dark(shown));
  EXPECT_FALSE(dark(view->image()));  // over the picture, not in it
  // Save Picture saves what the view shows: the orbits too.
  const std::string path = ::testing::TempDir() + "orbits_overlay.png";
  fileNames.push_back(path);
  view->command(IDM_SAVEPICTURE);
  const QImage saved(QString::fromStdString(path));
  ASSERT_EQ(saved.size(), view->image().size());
  EXPECT_TRUE(dark(saved));
  std::remove(path.c_str());
}

// A click on a special point centres the constant range there, a quarter as wide:
// a step Zoom Back returns from, drawn at once; the list follows the new range.
TEST_F(OrbitsTest, ClickingAPointCentresTheConstantRangeOnIt) {
  ViewWindow* view = Logistic();
  ASSERT_NE(view, nullptr);
  view->command(IDM_ORBITS);
  OrbitsWindow* w = OrbitsWindow::Of(view);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(Computed(w));
  int row = -1;
  for (int k = 0; k < int(w->specials().size()); ++k)
    if (std::fabs(w->specials()[size_t(k)].at.c - 3.449489743) < 1e-6) row = k;
  ASSERT_GE(row, 0);
  const double c = w->specials()[size_t(row)].at.c;
  QTableWidget* t = w->table();
  t->scrollToItem(t->item(row, 1));
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(row, 1)).center());
  const representation& r = Attractor[view->state().wAttr].repr[view->state().wWin];
  EXPECT_NEAR(r.dConMin, c - 0.1875, 1e-12);
  EXPECT_NEAR(r.dConMax, c + 0.1875, 1e-12);
  EXPECT_EQ(r.dVarMin, 1);
  EXPECT_EQ(r.dVarMax, 0);
  EXPECT_TRUE(view->timerRunning());
  EXPECT_TRUE(view->canZoomBack());
  view->drawStop();
  EXPECT_TRUE(w->computing());  // the orbits of the new range
  ASSERT_TRUE(Computed(w));
  for (const SpecialPoint& p : w->specials()) {
    EXPECT_GE(p.at.c, r.dConMin);
    EXPECT_LE(p.at.c, r.dConMax);
  }
  view->command(IDM_ZOOMBACK);
  view->drawStop();
  EXPECT_EQ(r.dConMin, 2.5);
  EXPECT_EQ(r.dConMax, 4);
  w->follow();
  EXPECT_TRUE(w->computing());
  ASSERT_TRUE(Computed(w));

  // From the keyboard: Enter on the current row.
  t->setCurrentCell(0, 0);
  const double first = w->specials()[0].at.c;
  QTest::keyClick(t, Qt::Key_Return);
  EXPECT_NEAR((r.dConMin + r.dConMax) / 2, first, 1e-12);
  EXPECT_NEAR(r.dConMax - r.dConMin, 0.375, 1e-12);
  view->drawStop();
}

// Closing the view, or the list, while the orbits are followed stops the thread;
// with no thread to be had the window says so and draws nothing.
TEST_F(OrbitsTest, ClosingMidRunAndNoThreadAreClean) {
  ViewWindow* view = Logistic();
  ASSERT_NE(view, nullptr);
  view->command(IDM_ORBITS);
  OrbitsWindow* w = OrbitsWindow::Of(view);
  ASSERT_NE(w, nullptr);
  w->close();
  EXPECT_FALSE(w->computing());
  EXPECT_EQ(OrbitsWindow::Of(view), nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(Overlaid(view), 0);

  view->command(IDM_ORBITS);
  ASSERT_NE(OrbitsWindow::Of(view), nullptr);
  view->subWindow()->close();  // the list closes with it, its thread joined
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame->findChildren<OrbitsWindow*>().empty());

  view = Logistic();
  ASSERT_NE(view, nullptr);
  SetPoolThreadStartHook([](unsigned) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  view->command(IDM_ORBITS);
  SetPoolThreadStartHook({});
  w = OrbitsWindow::Of(view);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->computing());
  EXPECT_EQ(w->status().toStdString(),
            "No thread to be had for the orbits (the system's limit on threads)");
  EXPECT_EQ(Overlaid(view), 0);
}

}  // namespace
