/*
 * Drives the error dialog, which shows the text a check has left in the global error_dlg_text.
 * Each test fills that buffer first, opens the dialog modally and records what it sees into
 * locals; most expectations follow once the dialog has closed. Item 1200 is the label that carries
 * the text.
 */
#include <QLabel>
#include <QStringList>
#include <cstring>

#include "modal_driver.h"
#include "shell/dialogs.h"

namespace {

class ErrorDialogTest : public DialogTest {};

TEST_F(ErrorDialogTest, ShowsOneLineOfTheCheckPerLineBreak) {
  std::strcpy(error_dlg_text, "Error(s) in:\n-> Points!\n-> Starting point!\n");
  QStringList lines;
  bool fits = false;
  const int result = DriveModal([this] { return ErrorDialog(owner()); }, [&](Dialog& d) {
    auto* label = qobject_cast<QLabel*>(d.item(1200));
    ASSERT_NE(label, nullptr);
    // The text ends in a line break, which would give an empty fourth part; SkipEmptyParts leaves
    // the three lines.
    lines = label->text().split('\n', Qt::SkipEmptyParts);
    fits = label->sizeHint().height() <= label->height() &&
           label->sizeHint().width() <= label->width();
    Click(d, IDOK);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(lines, QStringList({"Error(s) in:", "-> Points!", "-> Starting point!"}));
  EXPECT_TRUE(fits) << "the lines are cut";
}

TEST_F(ErrorDialogTest, TheLongestCheckTextFits) {
  // Every group of the 2D check invalid: the longest text a check writes.
  std::strcpy(error_dlg_text,
              "Error(s) in:\n-> First formula!\n-> Second formula!\n-> Display region!\n"
              "-> Constant!\n-> Points!\n-> Starting point!\n");
  // Guards the sample itself: the heading takes 13 characters and the six groups 18, 19, 19, 13,
  // 11 and 19.
  ASSERT_EQ(std::strlen(error_dlg_text), 112u);
  bool fits = false;
  DriveModal([this] { return ErrorDialog(owner()); }, [&](Dialog& d) {
    auto* label = qobject_cast<QLabel*>(d.item(1200));
    ASSERT_NE(label, nullptr);
    fits = label->sizeHint().height() <= label->height() &&
           label->sizeHint().width() <= label->width();
    Click(d, IDOK);
  });
  EXPECT_TRUE(fits);
}

TEST_F(ErrorDialogTest, OnlyOkClosesIt) {
  std::strcpy(error_dlg_text, "Error(s) in:\n-> Points!\n");
  bool openAfterEscape = false, openAfterCloseBox = false;
  const int result = DriveModal([this] { return ErrorDialog(owner()); }, [&](Dialog& d) {
    QTest::keyClick(&d, Qt::Key_Escape);
    // Return is sent last because it does close the dialog, with result 1; a dialog closed by
    // Escape would end with another state here.
    openAfterEscape = d.isVisible();
    d.close();
    openAfterCloseBox = d.isVisible();
    QTest::keyClick(&d, Qt::Key_Return);  // OK is the default button
  });
  EXPECT_TRUE(openAfterEscape);
  EXPECT_TRUE(openAfterCloseBox);
  EXPECT_EQ(result, 1);
}

TEST_F(ErrorDialogTest, OpensAboveItsOwner) {
  // This local hides the fixture's owner(); at y 450 it leaves room above itself for the dialog.
  QWidget owner;
  owner.setGeometry(100, 450, 300, 100);
  owner.show();
  std::strcpy(error_dlg_text, "Error(s) in:\n-> Points!\n");
  QRect frame;
  DriveModal([&] { return ErrorDialog(&owner); }, [&](Dialog& d) {
    frame = d.frameRect();
    Click(d, IDOK);
  });
  EXPECT_LT(frame.top(), owner.mapToGlobal(QPoint(0, 0)).y());
  EXPECT_GT(frame.left(), owner.mapToGlobal(QPoint(0, 0)).x());
}

}  // namespace
