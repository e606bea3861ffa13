/*
 * Drives the help window through WinHelp and looks at it through HelpViewer and HelpViewerPage.
 * kPages is the shared table: the parameterized test opens a page per row, and the link test reads
 * the same pages straight from the resources. The viewer is one shared window that outlives the
 * call that opened it, so tests that open it end with HELP_QUIT.
 */
#include "platform/help.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QWidget>
#include <set>
#include <string>

namespace {

struct HelpPage {
  unsigned long context;
  const char* page;
  const char* heading;  // words the page's title must hold
};

void PrintTo(const HelpPage& p, std::ostream* os) { *os << "context " << p.context; }

// The context each dialog's Help button asks for, and the page it must show.
constexpr HelpPage kPages[] = {
    {25, "attractor.html", "attractor dialog"},
    {27, "settings.html", "Settings"},
    {32, "formulas.html", "formula collection"},
    {33, "bifurcation.html", "Bifurcation"},
    {34, "view2d.html", "2D"},
    {35, "view3d.html", "3D"},
    {36, "index.html", "Tarvol"},
};

class HelpContexts : public ::testing::TestWithParam<HelpPage> {
 protected:
  // Runs even when an ASSERT has ended the test early, so the next case starts with no viewer
  // open.
  void TearDown() override { WinHelp(nullptr, "tarvol.hlp", HELP_QUIT, 0); }
};

TEST_P(HelpContexts, OpensTheOneWindowAtThePageOfTheContext) {
  const HelpPage p = GetParam();
  ASSERT_TRUE(WinHelp(nullptr, "tarvol.hlp", HELP_CONTEXT, p.context));
  QWidget* w = HelpViewer();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(HelpViewerPage(), QString("qrc:/help/") + p.page);
  auto* browser = w->findChild<QTextBrowser*>();
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->documentTitle().contains(p.heading, Qt::CaseInsensitive))
      << browser->documentTitle().toStdString();
  EXPECT_GT(browser->toPlainText().size(), 500) << "a page a user can learn from";

  // Another context reuses the same window.
  ASSERT_TRUE(WinHelp(nullptr, "TARVOL.HLP", HELP_CONTEXT, 36));
  // The same pointer means reuse, and the upper-case file name just given shows that the name is
  // matched without regard to case.
  EXPECT_EQ(HelpViewer(), w);
  EXPECT_EQ(HelpViewerPage(), "qrc:/help/index.html");
}

// The context becomes the test name's suffix, such as 25, so the contexts in kPages must be
// unique.
INSTANTIATE_TEST_SUITE_P(Pages, HelpContexts, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::to_string(info.param.context); });

TEST(Help, QuitClosesTheWindow) {
  ASSERT_TRUE(WinHelp(nullptr, "tarvol.hlp", HELP_CONTEXT, 25));
  QPointer<QWidget> w = HelpViewer();
  EXPECT_TRUE(WinHelp(nullptr, "tarvol.hlp", HELP_QUIT, 0));
  EXPECT_EQ(HelpViewer(), nullptr);
  EXPECT_EQ(HelpViewerPage(), "");
  // No event loop runs here, so a deletion put off with deleteLater happens only when its events
  // are sent by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
  EXPECT_TRUE(WinHelp(nullptr, "tarvol.hlp", HELP_QUIT, 0)) << "nothing open: nothing to do";
}

// A window of its own to screen readers, titled "Tarvol Help" at the index, placed
// beside the frame that asked (or below its menu bar when the frame fills the
// screen), never at the screen's corner over the frame's menu.
TEST(Help, IsAWindowOfItsOwnBesideTheFrame) {
  const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* what;
    QRect frame;
  } cases[] = {
      {"room on the right", QRect(desk.left(), desk.top(), desk.width() / 8, desk.height() / 2)},
      {"the frame fills the screen", desk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QMainWindow frame;
    frame.menuBar()->addMenu(QStringLiteral("&File"));
    frame.setGeometry(c.frame);
    frame.show();
    ASSERT_TRUE(WinHelp(&frame, "tarvol.hlp", HELP_CONTEXT, 36));
    QWidget* w = HelpViewer();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->windowTitle(), "Tarvol Help");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Window);
    // The menu bar's own position is relative to the frame, so it is mapped to screen coordinates
    // to compare with the viewer's frame geometry.
    const QRect menu(frame.menuBar()->mapToGlobal(QPoint(0, 0)), frame.menuBar()->size());
    EXPECT_FALSE(w->frameGeometry().intersects(menu)) << "over the frame's menu bar";
    EXPECT_TRUE(desk.contains(w->frameGeometry())) << "off the screen: " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " " << w->frameGeometry().width() << "x" << w->frameGeometry().height() << " in " << desk.width() << "x" << desk.height();
    // Both right() values name the last column inside, so their difference is the number of free
    // columns: on a desk 800 wide from 0, a frame 100 wide leaves 799 - 99 = 700.
    if (desk.right() - frame.frameGeometry().right() >= w->frameGeometry().width()) {
      EXPECT_FALSE(w->frameGeometry().intersects(frame.frameGeometry()));
    } else {
      EXPECT_EQ(c.frame, desk) << "a small frame leaves room beside it";
    }
    WinHelp(nullptr, "tarvol.hlp", HELP_CONTEXT, 25);
    EXPECT_EQ(w->windowTitle(), "Tarvol Help - The attractor dialog");
    // Each case needs a new viewer, since the placement is checked against the frame that opens
    // it.
    WinHelp(nullptr, "tarvol.hlp", HELP_QUIT, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST(Help, UnknownContextCommandOrFileOpensNothing) {
  // Each call spoils one argument and keeps the rest valid; 26 lies between two known contexts, so
  // a nearest match would be caught.
  EXPECT_FALSE(WinHelp(nullptr, "tarvol.hlp", HELP_CONTEXT, 26));
  EXPECT_FALSE(WinHelp(nullptr, "tarvol.hlp", HELP_CONTEXT, 0));
  EXPECT_FALSE(WinHelp(nullptr, "tarvol.hlp", 0x7, 25));
  EXPECT_FALSE(WinHelp(nullptr, "other.hlp", HELP_CONTEXT, 25));
  EXPECT_EQ(HelpViewer(), nullptr);
}

TEST(Help, EveryLinkLeadsToABundledPageAndTheIndexReachesThemAll) {
  std::set<QString> linkedFromIndex;
  for (const HelpPage& p : kPages) {
    QFile file(QString(":/help/") + p.page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << p.page;
    const QString html = QString::fromUtf8(file.readAll());
    // Group 1 is the file before any #, group 2 the # with its anchor: "view2d.html#axes" gives
    // "view2d.html" and "#axes", while "#axes" alone gives an empty group 1, a link within the
    // page.
    static const QRegularExpression href("href=\"([^\"#]*)(#[^\"]*)?\"");
    for (auto m = href.globalMatch(html); m.hasNext();) {
      const auto match = m.next();
      const QString target = match.captured(1);
      if (target.isEmpty()) {
        const QString anchor = match.captured(2).mid(1);
        EXPECT_TRUE(html.contains("name=\"" + anchor + "\""))
            << p.page << " #" << anchor.toStdString();
        continue;
      }
      // Any target is looked up as a bundled file, so a web address in a page would fail here too.
      EXPECT_TRUE(QFile::exists(":/help/" + target)) << p.page << " -> " << target.toStdString();
      if (std::string(p.page) == "index.html") linkedFromIndex.insert(target);
    }
  }
  for (const HelpPage& p : kPages)
    if (std::string(p.page) != "index.html") {
      EXPECT_TRUE(linkedFromIndex.count(p.page)) << p.page;
    }
}

}  // namespace
