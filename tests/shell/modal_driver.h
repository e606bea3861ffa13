// Drives the program's modal dialogs as a person would, offscreen: the message
// boxes, the beep and the file name dialogs are answered by hooks, and a dialog
// is worked through its real controls once it is up.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/dialog.h"
#include "shell_fixture.h"

// The result DriveModal gives when drive left the dialog open.
inline constexpr int kLeftOpen = -2;

// Runs open(), which shows a modal dialog, and once the dialog is up runs
// drive(dialog). A dialog that drive leaves open is ended with kLeftOpen, so a
// failing test never hangs. drive is not run when open() shows no dialog.
inline int DriveModal(const std::function<int()>& open,
                      const std::function<void(Dialog&)>& drive) {
  bool driven = false;
  QTimer poll;
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (d == nullptr || driven) return;
    driven = true;
    poll.stop();
    // Keys go to the active window, as they would on a desktop. (A dialog counts
    // as active while its owner is, so wait for the focus itself.)
    d->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([d] { return QGuiApplication::focusWindow() == d->windowHandle(); }));
    drive(*d);
    if (d->isVisible()) d->end(kLeftOpen);
  });
  poll.start();
  const int result = open();
  poll.stop();
  return result;
}

// The edit field of an edit control or of a combo box.
inline QLineEdit* EditOf(Dialog& d, int id) { return d.itemEdit(id); }

// Replaces the text of an edit field by typing.
inline void Type(Dialog& d, int id, const std::string& text) {
  QLineEdit* edit = EditOf(d, id);
  ASSERT_NE(edit, nullptr) << "no edit field " << id;
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, QString::fromStdString(text));
}

inline void Click(Dialog& d, int id) {
  auto* button = qobject_cast<QAbstractButton*>(d.item(id));
  ASSERT_NE(button, nullptr) << "no button " << id;
  QTest::mouseClick(button, Qt::LeftButton);
}

// The real frame and front end, every message box recorded and answered, every
// beep counted.
class DialogTest : public ShellTest {
 protected:
  int beeps = 0;

  void SetUp() override {
    ShellTest::SetUp();
    // The frame's own activation must not arrive once a dialog is up.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    SetBeepHook([this] { ++beeps; });
  }
  void TearDown() override {
    SetBeepHook({});
    ShellTest::TearDown();
  }
  QWidget* owner() const { return frame.get(); }
};
