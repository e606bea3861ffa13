#include "platform/help.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QCoreApplication>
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
  EXPECT_EQ(HelpViewer(), w);
  EXPECT_EQ(HelpViewerPage(), "qrc:/help/index.html");
}

INSTANTIATE_TEST_SUITE_P(Pages, HelpContexts, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::to_string(info.param.context); });

TEST(Help, QuitClosesTheWindow) {
  ASSERT_TRUE(WinHelp(nullptr, "tarvol.hlp", HELP_CONTEXT, 25));
  QPointer<QWidget> w = HelpViewer();
  EXPECT_TRUE(WinHelp(nullptr, "tarvol.hlp", HELP_QUIT, 0));
  EXPECT_EQ(HelpViewer(), nullptr);
  EXPECT_EQ(HelpViewerPage(), "");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
  EXPECT_TRUE(WinHelp(nullptr, "tarvol.hlp", HELP_QUIT, 0)) << "nothing open: nothing to do";
}

TEST(Help, UnknownContextCommandOrFileOpensNothing) {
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
