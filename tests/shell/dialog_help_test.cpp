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
      WinHelp(nullptr, "tarvol.hlp", HELP_QUIT, 0);
      QString page;
      bool stillOpen = false;
      DriveModal([&] { return c.open(owner()); }, [&](Dialog& d) {
        if (f1)
          QTest::keyClick(&d, Qt::Key_F1);
        else
          Click(d, IDHELP);
        page = HelpViewerPage();
        stillOpen = d.isVisible();
        d.end(0);
      });
      EXPECT_EQ(page.toStdString(), c.page) << c.dialog << (f1 ? " F1" : " Help");
      EXPECT_TRUE(stillOpen) << c.dialog;
    }
  }
}

}  // namespace
