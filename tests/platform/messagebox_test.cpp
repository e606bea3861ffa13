/*
 * Checks message boxes and file dialogs both as real Qt windows and through the hooks that stand
 * in for them. Opening a real window blocks, so a test first arms a polling timer. The timer's
 * callback runs inside the window's own event loop, copies what it finds into the test's locals
 * and closes the window. Only then does the blocked call return, and the expectations run on those
 * copies. The hook tests get their answer from a callback and clear the hook afterwards with an
 * empty function.
 */
#include "platform/messagebox.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <string>

namespace {

// Runs inspect on the modal window once it is up (the call that opens it blocks).
void WhenModalOpens(std::function<void(QWidget*)> inspect) {
  // The timer is on the heap because it must outlive this function: it fires later, inside the
  // event loop of the call that opens the window. Ticks that find no modal window do nothing, so
  // the wait goes on until one is up.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      // Stopped before inspect runs, since inspect may process events itself, as the file listing
      // test does; a running timer would then call it a second time on the same window.
      // deleteLater is used because the timer is still emitting its signal here.
      timer->stop();
      timer->deleteLater();
      inspect(w);
    }
  });
  timer->start();
}

// One call of MessageBox: the flags given, the icon and buttons they must produce, how the window
// is ended and the answer that must come back.
struct BoxCase {
  const char* name;
  unsigned flags;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton press;  // NoButton: Escape
  int result;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class RealMessageBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(RealMessageBox, ShowsCaptionTextIconButtonsAndAnswers) {
  const BoxCase c = GetParam();
  QString title, text;
  QMessageBox::Icon icon{};
  QMessageBox::StandardButtons buttons;
  WhenModalOpens([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = box->standardButtons();
    // Leaving by Escape depends on the buttons: the rows expect IDOK from a box with OK alone, but
    // IDCANCEL when there is a Cancel button.
    if (c.press == QMessageBox::NoButton)
      box->reject();  // Escape and the close box
    else
      box->button(c.press)->click();
  });
  // The tags in the text must come back from the box as they were given, neither stripped nor
  // escaped.
  EXPECT_EQ(MessageBox(nullptr, "Be sure <b>x</b>!", "Warning", c.flags), c.result);
  EXPECT_EQ(title, "Warning");
  EXPECT_EQ(text, "Be sure <b>x</b>!");
  EXPECT_EQ(icon, c.icon);
  EXPECT_EQ(buttons, c.buttons);
}

// The last argument names each test after its row, so the row names must be unique and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Flags, RealMessageBox,
    ::testing::Values(
        BoxCase{"Ok", MB_OK, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, IDOK},
        BoxCase{"InformationEscape", MB_OK | MB_ICONINFORMATION, QMessageBox::Information,
                QMessageBox::Ok, QMessageBox::NoButton, IDOK},
        BoxCase{"OkCancelOk", MB_OKCANCEL, QMessageBox::NoIcon,
                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, IDOK},
        BoxCase{"OkCancelCancel", MB_OKCANCEL, QMessageBox::NoIcon,
                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, IDCANCEL},
        BoxCase{"OkCancelEscape", MB_OKCANCEL | MB_ICONINFORMATION, QMessageBox::Information,
                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

// The first string holds the acute accent U+00B4 as the UTF-8 pair c2 b4, the second as the single
// byte b4. Alone, that byte is not valid UTF-8, so it has to be read as a one-byte character. Both
// hex escapes end before the t, which is no hex digit.
TEST(RealMessageBoxText, ShowsUtf8AndTheBytesOfAModelFieldAlike) {
  for (const char* text : {"Can\xc2\xb4t create new window!", "Can\xb4t create new window!"}) {
    QString shown;
    WhenModalOpens([&](QWidget* w) {
      shown = qobject_cast<QMessageBox*>(w)->text();
      qobject_cast<QMessageBox*>(w)->accept();
    });
    MessageBox(nullptr, text, "ERROR", MB_OK);
    EXPECT_EQ(shown, QString::fromUtf8("Can\u00b4t create new window!"));
  }
}

// The text can be selected and copied (a Lyapunov spectrum into a notebook).
TEST(RealMessageBoxText, TextIsSelectable) {
  Qt::TextInteractionFlags flags;
  WhenModalOpens([&](QWidget* w) {
    flags = qobject_cast<QMessageBox*>(w)->textInteractionFlags();
    static_cast<QDialog*>(w)->accept();
  });
  MessageBox(nullptr, "0.419218\n-1.623190", "Information", MB_OK | MB_ICONINFORMATION);
  EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByMouse));
  EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByKeyboard));
}

// A short text makes a narrow box: its caption is still read whole, not as "...".
TEST(RealMessageBoxText, ANarrowBoxShowsItsCaptionWhole) {
  int width = 0, needed = 0;
  WhenModalOpens([&](QWidget* w) {
    // Both widths are taken while the window is up, as it is gone once MessageBox returns. The
    // later check that needed is above zero keeps the comparison from passing on an empty
    // measurement.
    width = w->width();
    needed = TitleBarWidth(w, w->windowTitle());
    static_cast<QDialog*>(w)->accept();
  });
  MessageBox(nullptr, "Ok.", "A caption much longer than the text", MB_OK);
  EXPECT_GE(width, needed);
  EXPECT_GT(needed, 0);
}

TEST(MessageBoxHook, AnswersInsteadOfAWindowUntilCleared) {
  std::string seen;
  unsigned seenFlags = 0;
  // The hook refers to this test's locals, so it has to be cleared before they go out of scope.
  // The second half shows that clearing brings the real window back.
  SetMessageBoxHook([&](const char* text, const char* caption, unsigned flags) {
    seen = std::string(caption) + "|" + text;
    seenFlags = flags;
    return IDCANCEL;
  });
  EXPECT_EQ(MessageBox(nullptr, "No attractor!", "ERROR", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(seen, "ERROR|No attractor!");
  EXPECT_EQ(seenFlags, unsigned(MB_OKCANCEL));
  SetMessageBoxHook({});

  WhenModalOpens([](QWidget* w) { qobject_cast<QMessageBox*>(w)->accept(); });
  EXPECT_EQ(MessageBox(nullptr, "shown", "Information", MB_OK), IDOK);
}

TEST(FileDialogHook, GetsTheDialogAndTheDirection) {
  bool sawSave = false;
  std::string sawTitle;
  SetFileDialogHook([&](const FileDialog& d, bool saving) {
    sawSave = saving;
    sawTitle = d.title;
    return std::string(saving ? "/tmp/out.spz" : "/tmp/in.spz");
  });
  // One request serves both calls, so the direction can only come from the function called, not
  // from the request's flags.
  const FileDialog save{"Save Attractor", "Specification (SPZ)", "*.spz", OFN_OVERWRITEPROMPT};
  EXPECT_EQ(GetSaveFileName(nullptr, save), "/tmp/out.spz");
  EXPECT_TRUE(sawSave);
  EXPECT_EQ(sawTitle, "Save Attractor");
  EXPECT_EQ(GetOpenFileName(nullptr, save), "/tmp/in.spz");
  EXPECT_FALSE(sawSave);
  SetFileDialogHook({});
}

// One request's flags with the mode, file rule and overwrite question they must give.
// confirmOverwrite is compared only in the saving rows.
struct FileCase {
  const char* name;
  bool saving;
  unsigned flags;
  QFileDialog::AcceptMode accept;
  QFileDialog::FileMode mode;
  bool confirmOverwrite;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class RealFileDialog : public ::testing::TestWithParam<FileCase> {};

TEST_P(RealFileDialog, TitleFilterAndOptionsFromTheRequest) {
  const FileCase c = GetParam();
  QString title, suffix;
  QStringList filters;
  QFileDialog::AcceptMode accept{};
  QFileDialog::FileMode mode{};
  bool confirm = false;
  WhenModalOpens([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    title = d->windowTitle();
    filters = d->nameFilters();
    accept = d->acceptMode();
    mode = d->fileMode();
    suffix = d->defaultSuffix();
    // Qt's option is the negative one, so it is inverted to mean that the dialog asks before
    // overwriting.
    confirm = !d->testOption(QFileDialog::DontConfirmOverwrite);
    d->reject();
  });
  const FileDialog request{"Load Attractor", "Attractor", "*.spz", c.flags};
  const std::string name =
      c.saving ? GetSaveFileName(nullptr, request) : GetOpenFileName(nullptr, request);
  EXPECT_EQ(name, "") << "cancelled";
  EXPECT_EQ(title, "Load Attractor");
  ASSERT_FALSE(filters.isEmpty());
  // The description and the pattern are joined into one Qt filter; when saving, the default suffix
  // is the same pattern without its "*.".
  EXPECT_EQ(filters.first(), "Attractor (*.spz)");
  EXPECT_EQ(accept, c.accept);
  EXPECT_EQ(mode, c.mode);
  if (c.saving) {
    EXPECT_EQ(suffix, "spz");
    EXPECT_EQ(confirm, c.confirmOverwrite);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, RealFileDialog,
    ::testing::Values(
        FileCase{"OpenMustExist", false, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                 QFileDialog::AcceptOpen, QFileDialog::ExistingFile, false},
        FileCase{"OpenAny", false, 0, QFileDialog::AcceptOpen, QFileDialog::AnyFile, false},
        FileCase{"SaveConfirm", true, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                 QFileDialog::AcceptSave, QFileDialog::AnyFile, true},
        FileCase{"SaveNoConfirm", true, 0, QFileDialog::AcceptSave, QFileDialog::AnyFile, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Qt's regular expressions would compile to code in memory both writable and
// executable; the file dialog's name filter runs one over every file it lists.
TEST(RealFileDialog, LeavesNoMappingWritableAndExecutable) {
  QTemporaryDir dir;
  // Four empty files, of which two match the filter: a row count of two therefore means that the
  // directory has been read and filtered, while four would mean no filtering.
  for (const char* name : {"a.spz", "b.spz", "c.txt", "d.for"}) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  bool listed = false;
  WhenModalOpens([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    d->setDirectory(dir.path());
    // Until the listing, filtered by name, shows the two .spz files.
    QListView* list = d->findChild<QListView*>(QStringLiteral("listView"));
    // The listing arrives through events, so they are processed here until it is complete. The
    // bound of 2000 rounds lets the test fail rather than hang; without a list view, listed stays
    // false.
    for (int i = 0; i < 2000 && !listed; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      listed = list && list->model() && list->model()->rowCount(list->rootIndex()) == 2;
    }
    d->reject();
  });
  const FileDialog request{"Load Attractor", "Attractor", "*.spz", OFN_FILEMUSTEXIST};
  EXPECT_EQ(GetOpenFileName(nullptr, request), "");
  // Without a filtered listing the expression might not have run, and the memory check below would
  // prove nothing.
  EXPECT_TRUE(listed);
  QFile maps(QStringLiteral("/proc/self/maps"));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  // The second field of a maps line holds the permissions, such as "r-xp" or "rw-p". The piece
  // after the last newline is empty and has one field, hence the size check.
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() > 1) {
      EXPECT_FALSE(fields[1].startsWith("rwx")) << line.toStdString();
    }
  }
}

}  // namespace
