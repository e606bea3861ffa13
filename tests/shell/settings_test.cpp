/*
 * Opens the settings dialog modally and checks what it shows, what it writes to the global
 * settings and what it returns: 1 for OK, 0 for Cancel. DriveModal takes one callable that opens
 * the dialog and a second that works it while it is open, so the second must end by closing it
 * with a button or key. The settings are globals that outlive a dialog, so loops whose cases
 * change them call ResetSettings first.
 */
#include <cmath>

#include "modal_driver.h"
#include "shell/dialogs.h"

namespace {

class SettingsDialogTest : public DialogTest {};

// The ids of the five number fields run without a gap, because the tests loop from kTrans to
// kIteration to visit them; kIntegratorBox lies just past that range.
enum : int {
  kTrans = 999,
  kRotation = 1000,
  kZoom3D = 1001,
  kZoom2D = 1002,
  kIteration = 1003,
  kIntegratorBox = 1004
};

// The integrator shows the setting and OK takes the choice; Cancel leaves it.
TEST_F(SettingsDialogTest, TheIntegratorComboShowsAndSetsHowFlowsAreStepped) {
  // A list index and the Integrator value with the same number mean the same choice: index 1 gives
  // kRk4. The last row picks index 2 but cancels, so kRk4 has to survive.
  struct Case {
    Integrator before;
    int choose;  // the list's index, -1: leave it
    int button;
    Integrator after;
  } cases[] = {
      {Integrator::kEuler, -1, IDOK, Integrator::kEuler},
      {Integrator::kEuler, 1, IDOK, Integrator::kRk4},
      {Integrator::kRk4, 2, IDOK, Integrator::kDopri5},
      {Integrator::kDopri5, 0, IDOK, Integrator::kEuler},
      {Integrator::kRk4, 2, IDCANCEL, Integrator::kRk4},
  };
  for (const Case& c : cases) {
    ResetSettings();
    bIntegrator = c.before;
    std::vector<std::string> items;
    int shown = -1;
    DriveModal([this] { return SettingsDialog(owner()); }, [&](Dialog& d) {
      for (int i = 0; i < d.listCount(kIntegratorBox); ++i) items.push_back(d.listText(kIntegratorBox, i));
      shown = d.listSelection(kIntegratorBox);
      if (c.choose >= 0) d.listSelect(kIntegratorBox, c.choose);
      Click(d, c.button);
    });
    EXPECT_EQ(items, (std::vector<std::string>{"Euler", "RK4", "Dopri5"}));
    EXPECT_EQ(shown, int(c.before));
    EXPECT_EQ(bIntegrator, c.after) << c.choose;
  }
  ResetSettings();
}

// Six decimals would turn 0.0000004 into 0.000000 and 1.23456789 into 1.234568, so these two are
// expected in a form that reads back to the same double; 80 loses nothing and shows as 80.000000.
TEST_F(SettingsDialogTest, ShowsTheSettingsWithSixDecimalsUnlessThatWouldChangeThem) {
  dZooming2D = 1.23456789;
  dTransFactor = 0.0000004;
  std::vector<std::string> shown;
  const int result = DriveModal([this] { return SettingsDialog(owner()); }, [&](Dialog& d) {
    for (int id = kTrans; id <= kIteration; ++id) shown.push_back(d.itemText(id));
    Click(d, IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"4e-07", "80.000000", "1.050000", "1.23456789",
                                             "0.100000"}));
  // Fields left as shown keep their settings exactly, again and again.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(dTransFactor, 0.0000004);
    EXPECT_EQ(dRotationAngle, 80.0);
    EXPECT_EQ(dZooming3D, 1.05);
    EXPECT_EQ(dZooming2D, 1.23456789);
    EXPECT_EQ(dIteration, 0.1);
    // The next pass checks exactly what this OK stored; after the last pass only the return value
    // is checked.
    EXPECT_EQ(DriveModal([this] { return SettingsDialog(owner()); },
                         [&](Dialog& d) { Click(d, IDOK); }),
              1);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsDialogTest, ANumberOfZeroOrLessGivesTheDefault) {
  // The rows with numbers above zero show the other side of the rule: 0.5 is kept, "1.5x" reads as
  // 1.5 up to the letter, and a leading blank is skipped.
  struct Case {
    int field;
    const char* text;
    double* setting;
    double expected;
  } cases[] = {
      {kRotation, "0", &dRotationAngle, 80.0},  {kRotation, "-3", &dRotationAngle, 80.0},
      {kTrans, "-0.5", &dTransFactor, 0.1},     {kZoom3D, "0", &dZooming3D, 1.05},
      {kZoom2D, "-1e-9", &dZooming2D, 1.1},     {kIteration, "0.0", &dIteration, 0.1},
      {kZoom2D, "1.5x", &dZooming2D, 1.5},      {kZoom2D, "0.5", &dZooming2D, 0.5},
      {kIteration, " 1e-3", &dIteration, 0.001},
  };
  for (const Case& c : cases) {
    ResetSettings();
    *c.setting = 7.0;  // not the default, so the default has to come from the rule
    const int result = DriveModal([this] { return SettingsDialog(owner()); }, [&](Dialog& d) {
      Type(d, c.field, c.text);
      Click(d, IDOK);
    });
    EXPECT_EQ(result, 1) << c.text;
    EXPECT_EQ(*c.setting, c.expected) << c.text;
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(SettingsDialogTest, FieldsThatReadAreInForceEvenWhenAnotherDoesNot) {
  std::vector<std::string> afterOk;
  bool openAfterOk = false;
  double rotationWhileOpen = 0;
  const int result = DriveModal([this] { return SettingsDialog(owner()); }, [&](Dialog& d) {
    Type(d, kTrans, "abc");
    Type(d, kRotation, "2");
    Click(d, IDOK);
    // Taken inside the script, since the dialog is closed once DriveModal returns. The refused OK
    // has already stored the 2 by now.
    openAfterOk = d.isVisible();
    rotationWhileOpen = dRotationAngle;
    for (int id = kTrans; id <= kRotation; ++id) afterOk.push_back(d.itemText(id));
    // The refused OK left the dialog open, so something else must end the modal run.
    Click(d, IDCANCEL);
  });
  EXPECT_TRUE(openAfterOk);
  EXPECT_EQ(rotationWhileOpen, 2.0);
  EXPECT_EQ(afterOk, (std::vector<std::string>{"abc", "2"}));  // texts as typed
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error: Please enter a valid number!"});
  EXPECT_EQ(messages[0].flags, unsigned(MB_OK));
  // Cancel undoes nothing.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dRotationAngle, 2.0);
  EXPECT_EQ(dTransFactor, 0.1);
}

TEST_F(SettingsDialogTest, NumbersADoubleCannotHoldAreRefused) {
  for (const char* text : {"1e999", "inf", "nan", ""}) {
    // Each text must bring up exactly one message, so the count starts afresh.
    messages.clear();
    const int result = DriveModal([this] { return SettingsDialog(owner()); }, [&](Dialog& d) {
      Type(d, kZoom3D, text);
      Click(d, IDOK);
      Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, 0) << text;
    EXPECT_EQ(dZooming3D, 1.05) << text;
    EXPECT_EQ(messages.size(), 1u) << text;
  }
}

TEST_F(SettingsDialogTest, WorksFromTheKeyboard) {
  // Tab goes through the fields in order, Return is OK, Escape is Cancel.
  std::vector<int> focusOrder;
  const int ok = DriveModal([this] { return SettingsDialog(owner()); }, [&](Dialog& d) {
    d.focusItem(kTrans);
    // Each turn notes which number field has the focus, then sends it Tab, so five turns from
    // kTrans give the five ids in order.
    for (int i = 0; i < 5; ++i) {
      for (int id = kTrans; id <= kIteration; ++id)
        if (QApplication::focusWidget() == EditOf(d, id)) focusOrder.push_back(id);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    Type(d, kIteration, "0.25");
    QTest::keyClick(EditOf(d, kIteration), Qt::Key_Return);
  });
  EXPECT_EQ(focusOrder, (std::vector<int>{kTrans, kRotation, kZoom3D, kZoom2D, kIteration}));
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(dIteration, 0.25);

  const int cancel = DriveModal([this] { return SettingsDialog(owner()); }, [&](Dialog& d) {
    Type(d, kIteration, "0.5");
    QTest::keyClick(EditOf(d, kIteration), Qt::Key_Escape);
  });
  EXPECT_EQ(cancel, 0);
  // The 0.25 was stored by the dialog before; Escape dropped the 0.5.
  EXPECT_EQ(dIteration, 0.25);
}

}  // namespace
