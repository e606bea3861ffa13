/*
 * Checks the status bar text in two ways: StatusText directly, from made-up progress and pace
 * values, and the frame's DrawingStatus with real views. The second test calls refresh after a
 * change and before it reads the text, so it need not wait for an update. It moves between an idle
 * view, a drawing one and a density window to see whose state is reported.
 */
#include "shell/statusbar.h"

#include <QStatusBar>

#include "shell/densitywnd.h"
#include "shell_fixture.h"

namespace {

TEST(StatusTextTest, SaysWhatIsDrawnHowFarAndHowFast) {
  struct Case {
    DrawingProgress p;
    double pace;
    const char* text;
  };
  // A total of 0 drops the "of" part and a pace of -1 drops the speed, which is also left out when
  // nothing is being drawn, as with the 9 in the second row. 3404000 comes out as 3.40 M and 45678
  // as 45.7 k.
  const Case cases[] = {
      {{}, -1, "V: idle"},
      {{false, "paused", 5, 0, "steps", 5}, 9, "V: paused, 5 steps"},
      {{false, "done", 4096, 0, "steps", 4096}, -1, "V: done, 4,096 steps"},
      {{false, "paused", 0, 0, "steps", 0}, -1, "V: paused"},
      {{true, "", 1200, 1000000, "points", 2400}, 3404000, "V: drawing, 1,200 of 1,000,000 points, 3.40 M steps/s"},
      {{true, "", 17, 640, "columns", 0}, -1, "V: drawing, 17 of 640 columns"},
      {{true, "", 123456789, 0, "steps", 123456789}, 45678, "V: drawing, 123,456,789 steps, 45.7 k steps/s"},
      {{true, "", 1, 2, "points", 1}, 12, "V: drawing, 1 of 2 points, 12 steps/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusText("V", c.p, c.pace).toStdString(), c.text);
}

using StatusBarTest = ShellTest;

TEST_F(StatusBarTest, FollowsTheActiveView) {
  DrawingStatus* status = frame->drawingStatus();
  ASSERT_NE(status, nullptr);
  status->refresh();
  EXPECT_EQ(status->text().toStdString(), "");
  MakeHenon();
  ViewWindow* idle = OpenView(kView2D);
  ViewWindow* drawing = OpenView(kView2D);
  // Enough points that the drawing should still be running when the text is checked.
  drawing->state().dwNumPoints = 1000000;
  drawing->drawStart();
  while (drawing->state().dwActPoint < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  status->refresh();
  // The count as the reading took it; the pace follows once it has two readings.
  const QString count = QLocale(QLocale::English).toString(drawing->state().dwActPoint);
  EXPECT_TRUE(status->text().startsWith("Attractor: 0: 2D Attractor 1: drawing, " + count +
                                        " of 1,000,000 points"))
      << status->text().toStdString();
  frame->client()->setActiveSubWindow(idle->subWindow());
  status->refresh();
  EXPECT_EQ(status->text().toStdString(), "Attractor: 0: 2D Attractor 0: idle");

  // A paused density window in front: the status follows its view while that draws.
  frame->client()->setActiveSubWindow(drawing->subWindow());
  // The density window this opens becomes the active one, which the cast below relies on.
  drawing->command(IDM_DENSITY);
  auto* density = qobject_cast<DensityWindow*>(frame->client()->activeSubWindow()->widget());
  ASSERT_NE(density, nullptr);
  density->setPaused(true);
  status->refresh();
  EXPECT_TRUE(status->text().startsWith("Attractor: 0: 2D Attractor 1: drawing, "))
      << status->text().toStdString();
  drawing->drawStop();
  status->refresh();
  EXPECT_TRUE(status->text().startsWith("Attractor: 0: Density of 2D Attractor 1: "))
      << status->text().toStdString();
}

}  // namespace
