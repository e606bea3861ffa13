// Pictures out of the program: Save Picture of a view, and its density window.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include <QAction>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>

#include "engine/pool.h"
#include "model/changes.h"
#include "platform/dialog.h"
#include "shell/densitywnd.h"
#include "shell/sectionwnd.h"
#include "shell/dialogs.h"
#include "shell/pictureoptions.h"
#include "platform/messagebox.h"
#include "shell/statusbar.h"
#include "shell/viewdialogs.h"
#include "shell_fixture.h"
#include "support/spz_builder.h"
#include "view/3d.h"
#include "view/regionsteps.h"

namespace {

class PictureTest : public ShellTest {
 protected:
  spz::TempDir dir;

  ViewWindow* DrawnHenon() {
    MakeHenon();
    ViewWindow* view = OpenView(kView2D);
    view->state().dwNumPoints = 300;
    view->command(IDM_DRAW);
    EXPECT_TRUE(RunToEnd(view));
    return view;
  }
};

TEST_F(PictureTest, SavePictureWritesTheViewsPictureAsPng) {
  ViewWindow* view = DrawnHenon();
  view->command(IDM_SAVEPICTURE);  // cancelled: nothing written, nothing said
  EXPECT_EQ(fileDialogs, std::vector<std::string>{"save Save Picture"});
  const std::string path = dir.File("henon.png");
  for (int save = 0; save < 2; ++save) {  // the second replaces the first
    fileNames.push_back(path);
    view->command(IDM_SAVEPICTURE);
  }
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"henon.png"});
  QImage saved(QString::fromStdString(path), "png");
  ASSERT_FALSE(saved.isNull());
  EXPECT_FALSE(saved.hasAlphaChannel());
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), view->image());
}

TEST_F(PictureTest, SavePictureIntoAReadOnlyFolderIsRefusedAndKeepsTheOldFile) {
  ViewWindow* view = DrawnHenon();
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string folder = dir.File("ro");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string path = folder + "/old.png";
  const spz::Bytes old = {'o', 'l', 'd'};
  ASSERT_TRUE(spz::WriteBytes(path, old));
  fileNames.push_back(path);
  if (::geteuid() == 0) {
    // Root writes anywhere: the save's file access runs as nobody, as a user's would
    // (this thread only, and undone after it; a forked child could not convert the
    // picture, Qt's worker threads being left behind).
    ::setfsgid(65534);
    ::setfsuid(65534);
    view->command(IDM_SAVEPICTURE);
    ::setfsuid(0);
    ::setfsgid(0);
  } else {
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    view->command(IDM_SAVEPICTURE);
    ::chmod(folder.c_str(), 0755);
  }
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error: Unable to save file!"});
  EXPECT_EQ(spz::ReadBytes(path), old);
  QDir ro(QString::fromStdString(folder));
  EXPECT_EQ(ro.entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(), "old.png");
}

// Where plain lies inside framed, pixel for pixel; (-1, -1) when nowhere.
QPoint Inside(const QImage& framed, const QImage& plain) {
  for (int oy = 0; oy + plain.height() <= framed.height(); ++oy)
    for (int ox = 0; ox + plain.width() <= framed.width(); ++ox) {
      bool same = true;
      for (int y = 0; y < plain.height() && same; ++y)
        same = std::memcmp(framed.constScanLine(oy + y) + size_t(ox) * 4, plain.constScanLine(y),
                           size_t(plain.width()) * 4) == 0;
      if (same) return {ox, oy};
    }
  return {-1, -1};
}

// The inked pixels' bounds.
QRect Ink(const QImage& p) {
  QRect r;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      if ((p.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) r |= QRect(x, y, 1, 1);
  return r;
}

class PictureChoiceTest : public PictureTest {
 protected:
  // The next Save Picture's dialog answers with path and this choice.
  void Answer(const std::string& path, PictureChoice choice) {
    SetFileDialogHook([this, path, choice](const FileDialog& d, bool) {
      fileDialogs.push_back(d.title);
      auto* options = qobject_cast<PictureOptions*>(FileDialogExtra());
      if (!options) return std::string();
      options->setChoice(choice);
      return path;
    });
  }
  static QImage Saved(const std::string& path) {
    return QImage(QString::fromStdString(path), "png").convertToFormat(QImage::Format_RGB32);
  }
};

// At twice the window's size the engine draws the view again: each of its points
// lands in the window's pixel of half its place (trunc(2a) / 2 = trunc(a)), so the
// big picture's red pixels halved are the window's. The window, its view and the
// attractor are as they were.
TEST_F(PictureChoiceTest, AtTwiceTheWindowsSizeTheViewIsDrawnAgain) {
  ViewWindow* view = DrawnHenon();
  const QImage shown = view->image().convertToFormat(QImage::Format_RGB32);
  const ViewState before = view->state();
  const std::string path = dir.File("big.png");
  Answer(path, {shown.size() * 2, false, false});
  view->command(IDM_SAVEPICTURE);
  EXPECT_TRUE(messages.empty());
  const QImage big = Saved(path);
  ASSERT_EQ(big.size(), shown.size() * 2);
  std::set<std::pair<int, int>> halved, window;
  for (int y = 2; y < big.height(); ++y)
    for (int x = 2; x < big.width(); ++x)
      if ((big.pixel(x, y) & 0xFFFFFF) == 0xFF0000) halved.insert({x / 2, y / 2});
  for (int y = 1; y < shown.height(); ++y)
    for (int x = 1; x < shown.width(); ++x)
      if ((shown.pixel(x, y) & 0xFFFFFF) == 0xFF0000) window.insert({x, y});
  EXPECT_GT(window.size(), 50u);
  EXPECT_EQ(halved, window);
  EXPECT_EQ(view->image().convertToFormat(QImage::Format_RGB32), shown);
  EXPECT_EQ(view->state().widthpix, before.widthpix);
  EXPECT_EQ(view->state().heightpix, before.heightpix);
  EXPECT_EQ(Attractor[before.wAttr].bStatus, kIdle);
}

// With the axes at the window's size the picture is the window's, unchanged, in
// its margin; a 3D view offers no axes and is drawn again zoomed with its size,
// its context put back; while the attractor draws, another size is refused.
TEST_F(PictureChoiceTest, AxesGoAroundTheWindowsPictureAnd3DViewsZoomWithTheSize) {
  ViewWindow* view = DrawnHenon();
  const QImage shown = view->image().convertToFormat(QImage::Format_RGB32);
  Answer(dir.File("axes.png"), {shown.size(), true, false});
  view->command(IDM_SAVEPICTURE);
  const QImage framed = Saved(dir.File("axes.png"));
  EXPECT_GT(framed.width(), shown.width());
  EXPECT_GT(framed.height(), shown.height());
  EXPECT_NE(Inside(framed, shown), QPoint(-1, -1));

  MakeHenon();
  ViewWindow* solid = OpenView(kView3D);
  solid->state().dwNumPoints = 2000;
  solid->command(IDM_DRAW);
  ASSERT_TRUE(RunToEnd(solid));
  const QImage small = solid->image().convertToFormat(QImage::Format_RGB32);
  const three context = *Attractor[solid->state().wAttr].repr[solid->state().wWin].lpThree;
  Answer(dir.File("3d.png"), {small.size() * 2, true, false});
  solid->command(IDM_SAVEPICTURE);
  const QImage big = Saved(dir.File("3d.png"));
  ASSERT_EQ(big.size(), small.size() * 2);  // no axes: no margin
  const QRect a = Ink(small), b = Ink(big);
  EXPECT_NEAR(b.width(), 2 * a.width(), 4);
  EXPECT_NEAR(b.height(), 2 * a.height(), 4);
  EXPECT_NEAR(b.center().x(), 2 * a.center().x(), 4);
  EXPECT_EQ(std::memcmp(&context, Attractor[solid->state().wAttr].repr[solid->state().wWin].lpThree,
                        sizeof context),
            0);

  EXPECT_TRUE(messages.empty());
  solid->state().dwNumPoints = 100000000;
  solid->command(IDM_DRAW);
  Answer(dir.File("busy.png"), {small.size() * 2, false, false});
  solid->command(IDM_SAVEPICTURE);
  EXPECT_EQ(MessageTexts().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("busy.png")));
  solid->command(IDM_DRAW);  // STOP
}

}  // namespace

namespace {

class DensityTest : public PictureTest {
 protected:
  std::vector<DensityWindow*> Densities() const {
    std::vector<DensityWindow*> found;
    for (QMdiSubWindow* sub : frame->client()->subWindowList())
      if (auto* d = qobject_cast<DensityWindow*>(sub->widget())) found.push_back(d);
    return found;
  }
  // Lets the window count until it has a picture of its current run with some
  // ink in it (or time is up).
  static bool Counted(DensityWindow* d, uint64_t steps = 100000, int ms = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (d->starting() || d->stepsDone() < steps) continue;
      const QImage& p = d->picture();
      if (p.size() == d->pictureSize() && p.pixel(0, 0) != Brightest(p)) return true;
    }
    return false;
  }
  static QRgb Brightest(const QImage& p) {
    QRgb best = p.pixel(0, 0);
    for (int y = 0; y < p.height(); ++y)
      for (int x = 0; x < p.width(); ++x)
        if (qGray(p.pixel(x, y)) > qGray(best)) best = p.pixel(x, y);
    return best;
  }
  static void Settle(DensityWindow* d) {
    d->tick();
    while (d->starting()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
};

// The picture is as big as its view's, and the tool bar shows every control and
// the whole steps count down to 640 pixels wide: nothing behind its "»".
TEST_F(DensityTest, ToolBarFits640PixelsAndThePictureIsTheViews) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  view->command(IDM_DENSITY);
  ASSERT_EQ(Densities().size(), 1u);
  DensityWindow* d = Densities()[0];
  const QSize viewPicture(view->state().widthpix, view->state().heightpix);
  while (d->pictureSize() != viewPicture) QCoreApplication::processEvents();

  // 640 pixels, and a tiled window's 480 and back: Supersampling moves to the
  // second row and back, never behind a "»".
  for (int wide : {640, 480, 900}) {
    SCOPED_TRACE(wide);
    d->subWindow()->resize(wide, d->subWindow()->height());
    while (d->subWindow()->width() != wide || d->width() >= wide) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QList<QToolBar*> bars = d->findChildren<QToolBar*>();
    ASSERT_FALSE(bars.isEmpty());
    int shown = 0;
    for (QToolBar* bar : bars)
      for (QAction* a : bar->actions()) {
        if (a->isSeparator()) continue;
        QWidget* w = bar->widgetForAction(a);
        ASSERT_NE(w, nullptr) << a->text().toStdString();
        EXPECT_TRUE(w->isVisible()) << a->text().toStdString();
        EXPECT_LE(w->mapTo(d, QPoint(w->width(), 0)).x(), d->width()) << a->text().toStdString();
        ++shown;
      }
    EXPECT_EQ(shown, 15);  // the 7 of the first row (Supersampling as one) and 8
  }
  for (QLabel* l : d->findChildren<QLabel*>()) {
    if (!l->text().endsWith(QLatin1String(" steps"))) continue;
    EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()))
        << l->text().toStdString();
  }
}

// Choosing the splat counts again, once; choosing it again changes nothing.
TEST_F(DensityTest, SplatChoiceCountsAgainOnce) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  view->command(IDM_DENSITY);
  ASSERT_EQ(Densities().size(), 1u);
  DensityWindow* d = Densities()[0];
  Settle(d);
  QAction* lines = nullptr;
  for (QAction* a : d->findChildren<QAction*>())
    if (a->text() == QLatin1String("Lines")) lines = a;
  ASSERT_NE(lines, nullptr);
  const int runs = d->runs();
  lines->trigger();
  Settle(d);
  EXPECT_EQ(d->runs(), runs + 1);
  EXPECT_TRUE(lines->isChecked());
  lines->trigger();
  Settle(d);
  EXPECT_EQ(d->runs(), runs + 1);
}

// "Colour by" lists the quantities and the system's letters; choosing one counts
// again with its layer and its own map, once, and shows a picture on black;
// density again is the plain picture in the default map.
TEST_F(DensityTest, ColourByCountsAgainWithItsMap) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  view->command(IDM_DENSITY);
  ASSERT_EQ(Densities().size(), 1u);
  DensityWindow* d = Densities()[0];
  Settle(d);
  auto find = [&](const char* text) {
    QAction* found = nullptr;
    for (QAction* a : d->findChildren<QAction*>())
      if (a->text() == QLatin1String(text)) found = a;
    return found;
  };
  for (const char* text : {"Density", "Speed", "Direction", "Age", "Variable x", "Variable y"})
    EXPECT_NE(find(text), nullptr) << text;
  const struct {
    const char* item;
    ColorBy by;
    const char* map;
  } steps[] = {{"Direction", ColorBy::kDirection, "twilight"},
               {"Variable y", ColorBy::kCoord, "viridis"},
               {"Density", ColorBy::kDensity, "inferno"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.item);
    QAction* choice = find(step.item);
    ASSERT_NE(choice, nullptr);
    const int runs = d->runs();
    choice->trigger();
    Settle(d);
    EXPECT_EQ(d->runs(), runs + 1);
    EXPECT_EQ(d->colorBy().by, step.by);
    QComboBox* maps = nullptr;
    for (QComboBox* box : d->findChildren<QComboBox*>())
      if (box->findText(QStringLiteral("twilight")) >= 0) maps = box;
    ASSERT_NE(maps, nullptr);
    EXPECT_EQ(maps->currentText(), QLatin1String(step.map));
    while (d->pictureRun() != d->runs()) QCoreApplication::processEvents();
    // Black where no orbit came in a coloured picture, the map's first entry in
    // a plain one.
    const QRgb corner = d->picture().pixel(0, 0);
    EXPECT_EQ(corner == 0xff000000u, step.by != ColorBy::kDensity) << std::hex << corner;
    find(step.item)->trigger();  // the same again: nothing new
    Settle(d);
    EXPECT_EQ(d->runs(), runs + 1);
  }
}

// "Shade" is for 3D views only; Solid counts again once with depths and lights
// the picture, Depth after it only draws again, None counts again without them.
TEST_F(DensityTest, ShadeLightsA3DViewsDensity) {
  MakeHenon();
  auto shadeOf = [](DensityWindow* d) {
    QAction* found = nullptr;
    for (QAction* a : d->findChildren<QAction*>())
      if (a->text() == QLatin1String("Shade")) found = a;
    return found;
  };
  ViewWindow* flat = OpenView(kView2D);
  flat->command(IDM_DENSITY);
  DensityWindow* d2 = DensityWindow::Of(flat);
  ASSERT_NE(d2, nullptr);
  Settle(d2);
  ASSERT_NE(shadeOf(d2), nullptr);
  EXPECT_FALSE(shadeOf(d2)->isEnabled());

  ViewWindow* solid = OpenView(kView3D);
  solid->command(IDM_DENSITY);
  DensityWindow* d = DensityWindow::Of(solid);
  ASSERT_NE(d, nullptr);
  Settle(d);
  EXPECT_TRUE(shadeOf(d)->isEnabled());
  auto brightest = [&] {
    EXPECT_TRUE(Counted(d));
    while (d->pictureRun() != d->runs()) QCoreApplication::processEvents();
    return qGray(Brightest(d->picture()));
  };
  const int plain = brightest();
  const int runs = d->runs();
  d->setShade(2);  // Solid: the plane of the map's points faces the eye, not the light
  Settle(d);
  EXPECT_EQ(d->runs(), runs + 1);
  EXPECT_LT(brightest(), plain);
  d->setShade(1);  // Depth: the same run, drawn again
  Settle(d);
  EXPECT_EQ(d->runs(), runs + 1);
  d->setShade(0);
  Settle(d);
  EXPECT_EQ(d->runs(), runs + 2);
}

// The tool bar's action of this text, or null.
QAction* ActionOf(QWidget* w, const char* text) {
  for (QAction* a : w->findChildren<QAction*>())
    if (a->text() == QLatin1String(text)) return a;
  return nullptr;
}

// "Stereo" is for 3D views coloured by density, and "Colour by" steps aside while
// it is on.
TEST_F(DensityTest, StereoIsOfferedFor3DViewsColouredByDensity) {
  MakeHenon();
  ViewWindow* flat = OpenView(kView2D);
  flat->command(IDM_DENSITY);
  DensityWindow* d2 = DensityWindow::Of(flat);
  ASSERT_NE(d2, nullptr);
  Settle(d2);
  ASSERT_NE(ActionOf(d2, "Stereo"), nullptr);
  EXPECT_FALSE(ActionOf(d2, "Stereo")->isEnabled());

  ViewWindow* solid = OpenView(kView3D);
  solid->command(IDM_DENSITY);
  DensityWindow* d = DensityWindow::Of(solid);
  ASSERT_NE(d, nullptr);
  Settle(d);
  EXPECT_TRUE(ActionOf(d, "Stereo")->isEnabled());
  d->setColorBy({ColorBy::kSpeed, 0});
  Settle(d);
  EXPECT_FALSE(ActionOf(d, "Stereo")->isEnabled());
  d->setStereo(1);  // refused: each eye's picture is the density's own colours
  EXPECT_EQ(d->stereo(), DensityStereo::kOff);
  d->setColorBy({});
  d->setStereo(1);
  Settle(d);
  EXPECT_EQ(d->stereo(), DensityStereo::kAnaglyph);
  EXPECT_FALSE(ActionOf(d, "Colour by")->isEnabled());
  d->setColorBy({ColorBy::kSpeed, 0});
  EXPECT_EQ(d->colorBy().by, ColorBy::kDensity);
}

// Anaglyph counts again once, one run an eye, and shows the window's size in red
// (left eye) and cyan (right eye) where the plain run had the map's colours; Pair
// draws the same runs again side by side, and Save PNG writes that, twice as wide,
// without a colour bar (it scales one picture's colours).
TEST_F(DensityTest, StereoShowsEachEyesRunAndSavesWhatItShows) {
  MakeHenon();
  ViewWindow* solid = OpenView(kView3D);
  ASSERT_NE(solid, nullptr);
  // Near and turned, so that the attractor's points lie at depths far apart.
  const ViewState& v = solid->state();
  ZOOM(Attractor[v.wAttr].repr[v.wWin].lpThree, 8);
  ROTATION(Attractor[v.wAttr].repr[v.wWin].lpThree, 'y', 0.8);
  solid->command(IDM_DENSITY);
  DensityWindow* d = DensityWindow::Of(solid);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(Counted(d));
  auto tinted = [](const QImage& p) {
    int n = 0;
    for (int y = 0; y < p.height(); ++y)
      for (int x = 0; x < p.width(); ++x) n += qGreen(p.pixel(x, y)) != qBlue(p.pixel(x, y));
    return n;
  };
  EXPECT_GT(tinted(d->picture()), 0);  // the map's colours
  const int runs = d->runs();

  d->setStereo(1);
  Settle(d);
  EXPECT_EQ(d->runs(), runs + 1);
  ASSERT_TRUE(Counted(d));
  while (d->pictureRun() != d->runs()) QCoreApplication::processEvents();
  const QImage anaglyph = d->picture();
  EXPECT_EQ(anaglyph.size(), d->pictureSize());
  EXPECT_EQ(tinted(anaglyph), 0);  // green and blue are both the right eye's grey
  int red = 0, cyan = 0;
  for (int y = 0; y < anaglyph.height(); ++y)
    for (int x = 0; x < anaglyph.width(); ++x) {
      const QRgb p = anaglyph.pixel(x, y);
      red += qRed(p) > qGreen(p) + 40;
      cyan += qGreen(p) > qRed(p) + 40;
    }
  EXPECT_GT(red, 0);
  EXPECT_GT(cyan, 0);

  d->setStereo(2);
  d->setPaused(true);
  Settle(d);
  EXPECT_EQ(d->runs(), runs + 1);
  const QSize eye = d->countedSize();
  while (d->picture().width() != 2 * eye.width()) QCoreApplication::processEvents();
  EXPECT_EQ(d->picture().height(), eye.height());
  const std::string path = dir.File("pair.png");
  bool barOffered = true;
  SetFileDialogHook([&](const FileDialog&, bool) {
    auto* options = qobject_cast<PictureOptions*>(FileDialogExtra());
    if (!options) return std::string();
    for (QCheckBox* box : options->findChildren<QCheckBox*>())
      if (box->text().contains(QLatin1String("colour"), Qt::CaseInsensitive))
        barOffered = box->isEnabled();
    options->setChoice({d->picture().size(), false, false});
    return path;
  });
  d->savePicture();
  EXPECT_FALSE(barOffered);
  const QImage saved(QString::fromStdString(path));
  EXPECT_EQ(saved.size(), QSize(2 * eye.width(), eye.height()));
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
            d->picture().convertToFormat(QImage::Format_RGB32));
  d->setStereo(0);
  Settle(d);
  EXPECT_EQ(d->runs(), runs + 2);
  EXPECT_TRUE(messages.empty());
}

// Closing the window while both eyes count, or while they are still starting,
// stops both runs and leaves nothing behind.
TEST_F(DensityTest, ClosingWhileBothEyesCountIsClean) {
  MakeHenon();
  for (bool whileStarting : {false, true}) {
    SCOPED_TRACE(whileStarting);
    ViewWindow* solid = OpenView(kView3D);
    ASSERT_NE(solid, nullptr);
    solid->command(IDM_DENSITY);
    DensityWindow* d = DensityWindow::Of(solid);
    ASSERT_NE(d, nullptr);
    Settle(d);
    d->setStereo(1);
    d->tick();
    EXPECT_TRUE(d->starting());
    if (!whileStarting) {
      ASSERT_TRUE(Counted(d, 20000));
    }
    d->subWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Densities().empty());
    solid->subWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(messages.empty());
}

// With no thread to be had (a limit on the process's tasks) the window starts,
// counts in slices on the frame's thread and shows its picture, never waiting on
// a thread that is not there; it starts again and closes as it would with them.
TEST_F(DensityTest, CountsOnTheFramesThreadWhenTheSystemGivesNoThread) {
  SetPoolThreadStartHook([](unsigned) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  view->command(IDM_DENSITY);
  ASSERT_EQ(Densities().size(), 1u);
  DensityWindow* d = Densities()[0];
  EXPECT_TRUE(Counted(d, 20000));
  EXPECT_TRUE(d->progress().drawing);
  // A change of the view: a new run, counted the same way.
  const int runs = d->runs();
  Zoom2D(view->state().wAttr, view->state().wWin, 1, 0.9);
  d->followNow();
  EXPECT_EQ(d->runs(), runs + 1);
  EXPECT_TRUE(Counted(d, 20000));
  d->subWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Densities().empty());
  SetPoolThreadStartHook({});
}

TEST_F(DensityTest, OpensBesideItsViewTakesNoSlotAndClosesWithItsAttractor) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  view->command(IDM_DENSITY);
  ASSERT_EQ(Densities().size(), 1u);
  DensityWindow* d = Densities()[0];
  EXPECT_EQ(d->subWindow()->windowTitle().toStdString(), "Attractor: 0: Density of 2D Attractor 0");
  EXPECT_EQ(frame->client()->activeSubWindow(), d->subWindow());
  // Not a view: the attractor's slots and active view are as they were.
  EXPECT_EQ(Attractor[0].hWindowHandle[0], view->handle());
  for (int s = 1; s < kMaxViews; ++s) EXPECT_EQ(Attractor[0].hWindowHandle[s], 0) << s;
  EXPECT_EQ(Attractor[0].wActWindow, 0);
  EXPECT_EQ(frame->activeView(), nullptr);
  ViewWindow* second = OpenView(kView2D);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->state().wWin, 1);
  // The view's Density... again brings its window back rather than a second one.
  frame->client()->setActiveSubWindow(view->subWindow());
  view->command(IDM_DENSITY);
  EXPECT_EQ(Densities(), std::vector<DensityWindow*>{d});
  EXPECT_EQ(frame->client()->activeSubWindow(), d->subWindow());

  ASSERT_TRUE(Counted(d));
  frame->drawingStatus()->refresh();
  EXPECT_TRUE(frame->drawingStatus()->text().startsWith(
      "Attractor: 0: Density of 2D Attractor 0: drawing, "))
      << frame->drawingStatus()->text().toStdString();
  // Save PNG writes the picture it shows.
  d->setPaused(true);
  Settle(d);
  while (d->picture().isNull()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const std::string path = dir.File("density.png");
  fileNames.push_back(path);
  d->savePicture();
  EXPECT_EQ(QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32), d->picture());

  frame->command(kCmdClose);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Densities().empty());
  EXPECT_TRUE(frame->client()->subWindowList().isEmpty());
  EXPECT_TRUE(messages.empty());

  // One left counting as the program ends: it goes with its attractor then too.
  MakeHenon();
  OpenView(kView3D)->command(IDM_DENSITY);
  ASSERT_EQ(Densities().size(), 1u);
  frame.reset();
}

// Save PNG with the axes and the colour bar: the picture it shows, unchanged, in a
// margin wider than the axes alone; a 3D view's offers no axes.
TEST_F(DensityTest, SavePngPutsTheAxesAndTheColourBarAroundThePicture) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  view->command(IDM_DENSITY);
  DensityWindow* d = Densities().at(0);
  ASSERT_TRUE(Counted(d));
  d->setPaused(true);
  Settle(d);
  const QImage shown = d->picture().convertToFormat(QImage::Format_RGB32);
  QSize sizes[2];
  for (int bar = 0; bar < 2; ++bar) {
    const std::string path = dir.File("scaled.png");
    bool axesOffered = false;
    SetFileDialogHook([&](const FileDialog&, bool) {
      auto* options = qobject_cast<PictureOptions*>(FileDialogExtra());
      if (!options) return std::string();
      axesOffered = options->findChild<QCheckBox*>()->isEnabled();
      options->setChoice({shown.size(), true, bar == 1});
      return path;
    });
    d->savePicture();
    EXPECT_TRUE(axesOffered);
    const QImage saved = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    sizes[bar] = saved.size();
    EXPECT_NE(Inside(saved, shown), QPoint(-1, -1)) << bar;
  }
  EXPECT_GT(sizes[0].width(), shown.width());
  EXPECT_GT(sizes[1].width(), sizes[0].width() + 20);
  EXPECT_TRUE(messages.empty());
}

TEST_F(DensityTest, StartsAgainWhenItsViewOrItsSizeChangesNotForItsColours) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  view->command(IDM_DENSITY);
  DensityWindow* d = Densities().at(0);
  ASSERT_TRUE(Counted(d));
  const int first = d->runs();
  // The view drawing beside it moves the variables' cells, which count for nothing.
  view->state().dwNumPoints = 1000000;
  view->drawStart();
  while (view->state().dwActPoint < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  Settle(d);
  EXPECT_EQ(d->runs(), first);
  view->drawStop();

  d->setColorMap(0);  // grey: the counts go on, the picture follows
  d->setGamma(2.5);
  Settle(d);
  EXPECT_EQ(d->runs(), first);

  // A justify step of the view's region, then Zoom Back: each starts the counts again.
  const ViewRegion before = TakeRegion(0, 0);
  Zoom2D(0, 0, 1, 0.5);
  view->regionStepped(before);
  Settle(d);
  EXPECT_EQ(d->runs(), first + 1);
  view->command(IDM_ZOOMBACK);
  view->drawStop();
  Settle(d);
  EXPECT_EQ(d->runs(), first + 2);

  // A constant of the attractor (said to the model, as every dialog says it), and
  // the window's size and its supersampling.
  SETVALUE(Attractor[0].hVarConstList, 'a', 1.3);
  NoteModelChange();
  Settle(d);
  EXPECT_EQ(d->runs(), first + 3);
  const QSize small = d->pictureSize();
  d->subWindow()->resize(d->subWindow()->size() + QSize(40, 30));
  // The document window lays out its content when the events come round.
  while (d->pictureSize() != small + QSize(40, 30)) QCoreApplication::processEvents();
  Settle(d);
  EXPECT_EQ(d->runs(), first + 3);  // a new size keeps the counts ...
  d->restartAtThisSize();           // ... until the user asks
  Settle(d);
  EXPECT_EQ(d->runs(), first + 4);
  d->setSupersample(2);
  Settle(d);
  EXPECT_EQ(d->runs(), first + 5);
  ASSERT_TRUE(Counted(d));
  EXPECT_EQ(d->picture().size(), d->pictureSize());
  const QRgb c = d->picture().pixel(0, 0);
  EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));  // grey

  // Closing the view closes its density window.
  view->subWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Densities().empty());
}

// Ctrl+F4 closes a density window as it closes a view; its tool bar saves PNGs.
TEST_F(DensityTest, CtrlF4ClosesItLikeAView) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  view->command(IDM_DENSITY);
  DensityWindow* d = Densities().at(0);
  // What the buttons show, not only their actions' texts.
  QStringList texts;
  for (QToolBar* bar : d->findChildren<QToolBar*>())
    for (QAction* a : bar->actions())
      if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) texts << b->text();
  EXPECT_TRUE(texts.contains("Save PNG...")) << texts.join(", ").toStdString();
  // Made active as a click on it would: the keys go to it, not to the view.
  frame->client()->setActiveSubWindow(view->subWindow());
  frame->client()->setActiveSubWindow(d->subWindow());
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_TRUE(focus == d || d->isAncestorOf(focus)) << focus->metaObject()->className();
  QTest::keyClick(focus, Qt::Key_F4, Qt::ControlModifier);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Densities().empty());
  EXPECT_NE(view->handle(), 0);  // the view stays
  EXPECT_EQ(frame->client()->subWindowList().size(), 1);
}

// Maximize and back: the counts go on at their size, the picture scaled to the
// window with its aspect kept; "Restart at this size" counts at the new size.
TEST_F(DensityTest, ANewWindowSizeKeepsTheCountsUntilTheUserRestarts) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  view->command(IDM_DENSITY);
  DensityWindow* d = Densities().at(0);
  ASSERT_TRUE(Counted(d));
  const int runs = d->runs();
  const QSize counted = d->countedSize();
  QAction* restart = nullptr;
  for (QToolBar* bar : d->findChildren<QToolBar*>())
    for (QAction* a : bar->actions())
      if (a->text() == "Restart at this size") restart = a;
  ASSERT_NE(restart, nullptr);
  EXPECT_FALSE(restart->isEnabled());

  d->subWindow()->showMaximized();
  while (d->pictureSize() == counted) QCoreApplication::processEvents();
  const uint64_t before = d->stepsDone();
  Settle(d);
  // Counting on, nothing thrown away, a picture of these counts shown.
  const uint64_t shownAt = d->stepsDone();
  while (d->stepsDone() < before + 100000 || d->stepsDone() == shownAt)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_GE(d->stepsDone(), before);
  EXPECT_EQ(d->runs(), runs);
  EXPECT_EQ(d->countedSize(), counted);
  EXPECT_EQ(d->picture().size(), counted);
  EXPECT_TRUE(restart->isEnabled());

  d->subWindow()->showNormal();
  while (d->pictureSize() != counted) QCoreApplication::processEvents();
  Settle(d);
  EXPECT_EQ(d->runs(), runs);
  EXPECT_FALSE(restart->isEnabled());  // the sizes agree again

  d->subWindow()->resize(d->subWindow()->size() + QSize(50, 20));
  while (d->pictureSize() == counted) QCoreApplication::processEvents();
  restart->trigger();
  Settle(d);
  EXPECT_EQ(d->runs(), runs + 1);
  EXPECT_EQ(d->countedSize(), d->pictureSize());
  ASSERT_TRUE(Counted(d));
  EXPECT_EQ(d->picture().size(), d->pictureSize());
}

// The window looks at its view again when the model's change signal moved, and
// starts again only when the work then differs: a signal without a change restarts
// nothing, a change behind the model's back is not followed until it is said.
TEST_F(DensityTest, FollowsTheModelsChangeSignal) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  view->command(IDM_DENSITY);
  DensityWindow* d = Densities().at(0);
  ASSERT_TRUE(Counted(d));
  const int first = d->runs();
  NoteModelChange();
  Settle(d);
  EXPECT_EQ(d->runs(), first);

  SETVALUE(Attractor[0].hVarConstList, 'b', 0.2);
  Settle(d);
  EXPECT_EQ(d->runs(), first);
  NoteModelChange();
  Settle(d);
  EXPECT_EQ(d->runs(), first + 1);

  // The command dialog's transfer says what it writes.
  ASSERT_EQ(OpenCentralDlg(0), 1);
  auto* c = qobject_cast<CommandDialog*>(DialogFromHandle(hCentralDlg));
  ASSERT_NE(c, nullptr);
  c->setItemText(602, "-0.75");
  c->toAttr();
  EXPECT_EQ(Attractor[0].repr[view->state().wWin].dConMin, -0.75);
  Settle(d);
  EXPECT_EQ(d->runs(), first + 2);
}

}  // namespace

namespace {

class SectionTest : public PictureTest {
 protected:
  std::vector<SectionWindow*> Sections() const {
    std::vector<SectionWindow*> found;
    for (QMdiSubWindow* sub : frame->client()->subWindowList())
      if (auto* w = qobject_cast<SectionWindow*>(sub->widget())) found.push_back(w);
    return found;
  }
  // Lets the window take its thread's crossings until it has drawn `count`.
  static bool Crossed(SectionWindow* w, uint64_t count) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (w->crossings() >= count) return true;
    }
    return false;
  }
  static int Inked(const QImage& p) {
    int n = 0;
    for (int y = 0; y < p.height(); ++y)
      for (int x = 0; x < p.width(); ++x) n += (p.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
  }
};

// "Poincare Section..." opens one window per view (again brings it back), which
// fills itself with the flow's crossings of the plane its tool bar chose, drawn in
// the view's coordinates; a new plane starts again; a map is told what it lacks;
// the window closes with its view.
TEST_F(SectionTest, FillsLiveWithTheFlowsCrossingsAndClosesWithItsView) {
  MakeAttractor({"x'=s*(y-x)", "y'=x*(r-z)-y", "z'=x*y-b*z"}, {{'s', 10}, {'r', 28}, {'b', 8.0 / 3.0}});
  bIntegrator = Integrator::kRk4;
  dIteration = 0.01;
  Attractor[ActAttraktor].dStart[0] = Attractor[ActAttraktor].dStart[1] = -9;
  Attractor[ActAttraktor].dStart[2] = 27;
  ViewWindow* view = OpenView(kView2D);
  representation& r = Attractor[view->state().wAttr].repr[view->state().wWin];
  r.dConMin = -25, r.dConMax = 25, r.dVarMin = -30, r.dVarMax = 30;
  view->command(IDM_SECTION);
  ASSERT_EQ(Sections().size(), 1u);
  SectionWindow* w = Sections()[0];
  EXPECT_TRUE(w->problem().empty()) << w->problem();
  // The first plane: z (off the view's axes) at its start value.
  w->setPlane(2, 27, Crossing::kUp);
  ASSERT_TRUE(Crossed(w, 200));
  EXPECT_GT(Inked(w->picture()), 20);
  EXPECT_EQ(w->picture().size(), QSize(view->state().widthpix, view->state().heightpix));
  view->command(IDM_SECTION);
  EXPECT_EQ(Sections().size(), 1u);
  w->setPlane(2, 1000, Crossing::kBoth);  // a plane the orbit never reaches
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(w->crossings(), 0u);
  EXPECT_EQ(Inked(w->picture()), 0);
  view->subWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Sections().empty());

  MakeHenon();
  ViewWindow* map = OpenView(kView2D);
  map->command(IDM_SECTION);
  ASSERT_EQ(Sections().size(), 1u);
  EXPECT_NE(Sections()[0]->problem().find("for flows"), std::string::npos);
  map->subWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Sections().empty());
}

// A constant moved live (the constants window, a mouse step) starts the section
// again on the new system: below r=1 Lorenz's orbits fall to the origin and never
// climb through z=27 again.
TEST_F(SectionTest, StartsAgainWhenTheViewRestartsLive) {
  MakeAttractor({"x'=s*(y-x)", "y'=x*(r-z)-y", "z'=x*y-b*z"}, {{'s', 10}, {'r', 28}, {'b', 8.0 / 3.0}});
  bIntegrator = Integrator::kRk4;
  dIteration = 0.01;
  Attractor[ActAttraktor].dStart[0] = Attractor[ActAttraktor].dStart[1] = -9;
  Attractor[ActAttraktor].dStart[2] = 27;
  ViewWindow* view = OpenView(kView2D);
  representation& r = Attractor[view->state().wAttr].repr[view->state().wWin];
  r.dConMin = -25, r.dConMax = 25, r.dVarMin = -30, r.dVarMax = 30;
  view->command(IDM_SECTION);
  ASSERT_EQ(Sections().size(), 1u);
  SectionWindow* w = Sections()[0];
  w->setPlane(2, 27, Crossing::kUp);
  ASSERT_TRUE(Crossed(w, 50));
  SETVALUE(Attractor[ActAttraktor].hVarConstList, 'r', 0.5);
  view->restartLive();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(w->crossings(), 0u);
  EXPECT_EQ(Inked(w->picture()), 0);
  view->subWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// With no thread to be had the section window says so instead of ending the
// program (std::thread's refusal was not caught).
TEST_F(SectionTest, SaysSoWhenTheSystemGivesNoThread) {
  SetPoolThreadStartHook([](unsigned) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  MakeAttractor({"x'=s*(y-x)", "y'=x*(r-z)-y", "z'=x*y-b*z"}, {{'s', 10}, {'r', 28}, {'b', 8.0 / 3.0}});
  ViewWindow* view = OpenView(kView2D);
  view->command(IDM_SECTION);
  ASSERT_EQ(Sections().size(), 1u);
  EXPECT_NE(Sections()[0]->problem().find("no thread"), std::string::npos)
      << Sections()[0]->problem();
  EXPECT_EQ(Sections()[0]->crossings(), 0u);
  SetPoolThreadStartHook({});
  view->subWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Sections().empty());
}

}  // namespace
