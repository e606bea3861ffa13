/*
 * Checks that three dialogs lead to their own help page and that the examples printed on the help
 * pages can be followed from a fresh start. The first test drives each dialog modally and looks at
 * the viewer while the dialog is still up. The second reads the pages from the Qt resources, picks
 * formulas out with two regular expressions and holds them against the collection that
 * InitAlleFormeln sets up.
 */
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

#include "formula/formel.h"
#include "modal_driver.h"
#include "platform/help.h"
#include "shell/dialogs.h"

namespace {

class DialogHelpTest : public DialogTest {
 protected:
  void TearDown() override {
    WinHelp(nullptr, "tarvol.hlp", HELP_QUIT, 0);
    DialogTest::TearDown();
  }
};

TEST_F(DialogHelpTest, HelpButtonAndF1OpenTheDialogsPage) {
  MakeHenon();
  struct Case {
    const char* dialog;
    int (*open)(QWidget*);
    const char* page;
  } cases[] = {
      {"Attraktor", AttractorDialog, "qrc:/help/attractor.html"},
      {"Formeldialog", FormulaDialog, "qrc:/help/formulas.html"},
      {"Settings", SettingsDialog, "qrc:/help/settings.html"},
  };
  for (const Case& c : cases) {
    for (bool f1 : {false, true}) {
      // Without this the page of the round before would still be showing, and F1 on Attraktor
      // would pass on what the Help button had opened.
      WinHelp(nullptr, "tarvol.hlp", HELP_QUIT, 0);
      QString page;
      bool stillOpen = false;
      DriveModal([&] { return c.open(owner()); }, [&](Dialog& d) {
        if (f1)
          QTest::keyClick(&d, Qt::Key_F1);
        else
          Click(d, IDHELP);
        // Page and visibility are read before d.end(0), which closes the dialog.
        page = HelpViewerPage();
        stillOpen = d.isVisible();
        d.end(0);
      });
      EXPECT_EQ(page.toStdString(), c.page) << c.dialog << (f1 ? " F1" : " Help");
      EXPECT_TRUE(stillOpen) << c.dialog;
    }
  }
}

// The pages' worked examples start from the program as it starts: a formula they
// have the user insert is one the start-up collection lacks (else "Formula already
// exists!" would greet the first step), and a valid one; a formula they have the
// user add to an attractor is one the collection has.
TEST(HelpExamples, StartFromTheStartUpCollection) {
  InitAlleFormeln();
  const std::vector<std::string> collection(AlleFormeln, AlleFormeln + AnzFormel);
  const auto has = [&](const std::string& f) {
    return std::find(collection.begin(), collection.end(), f) != collection.end();
  };
  // At most 60 characters without a full stop or a tag may lie between formula and Insert, so the
  // pair stays within one sentence.
  const QRegularExpression inserted(QStringLiteral("<tt>([^<]+)</tt>[^.<]{0,60}?(?:<b>)?Insert"));
  const QRegularExpression added(QStringLiteral("add <tt>([^<]+)</tt>(?:, then <tt>([^<]+)</tt>)?"));
  int insertions = 0, additions = 0;
  for (const char* page : {"index", "attractor", "formulas", "bifurcation", "view2d", "view3d", "settings"}) {
    QFile f(QStringLiteral(":/help/%1.html").arg(QLatin1String(page)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page;
    const QString html = QString::fromUtf8(f.readAll()).replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                             .replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    for (auto m = inserted.globalMatch(html); m.hasNext();) {
      std::string formula = m.next().captured(1).toStdString();
      EXPECT_FALSE(has(formula)) << page << ": " << formula << " is in the collection already";
      EXPECT_NE(CHECKFORMULA(formula.data()), 0) << page << ": " << formula;
      ++insertions;
    }
    for (auto m = added.globalMatch(html); m.hasNext();) {
      const QRegularExpressionMatch a = m.next();
      for (int k : {1, 2})
        if (a.hasCaptured(k)) {
          EXPECT_TRUE(has(a.captured(k).toStdString())) << page << ": " << a.captured(k).toStdString();
          ++additions;
        }
    }
  }
  // Lower bounds on the matches: reworded pages that fit neither expression would otherwise pass
  // with nothing checked.
  EXPECT_GE(insertions, 3);
  EXPECT_GE(additions, 2);
}

}  // namespace
