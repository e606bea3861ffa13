/*
 * Drives the main window by menu command numbers, real key presses and close events, then checks
 * the global Attractor table, ActAttraktor, the sub-windows, the menus and the saved files. No
 * user is needed: messages collects the texts of the message boxes and messageAnswer is their
 * reply, while fileNames supplies the file dialogs' answers and fileDialogs records which dialogs
 * were asked. Attractors made by the Make helpers take the table's slots in order and become the
 * active one, and OpenView then works on that one. Closed sub-windows go away through deferred
 * deletion, so a test that needs them gone delivers those events itself first.
 */
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include "model/files.h"
#include "platform/help.h"
#include "shell/dialogs.h"
#include "shell_fixture.h"

namespace {

// A pop-up as "id text" lines, "-" for a separator.
std::vector<std::string> Items(QMenu* menu) {
  // The text keeps its '&' and anything after a tab, so comparing these lines checks the access
  // key and the shortcut hint along with the wording.
  std::vector<std::string> items;
  for (QAction* a : menu->actions())
    items.push_back(a->isSeparator() ? "-"
                                     : std::to_string(a->data().toInt()) + " " +
                                           a->text().toStdString());
  return items;
}

// Answers the next modal dialog with Cancel, if one opens.
void CancelNextModal() {
  // On the heap, because it must outlive this function: the caller arms it first and then runs the
  // command that opens the dialog.
  auto* timer = new QTimer;
  // Looks every 20 ms. The dialog's own event loop delivers these ticks while the command that
  // opened it is still waiting. The first modal window found ends the search.
  QObject::connect(timer, &QTimer::timeout, timer, [timer] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
      timer->deleteLater();
    }
  });
  // Gives up after three seconds, so that a dialog opened much later is not cancelled by a
  // leftover timer. With the timer as context object, this call is dropped if the timer has
  // already gone.
  QTimer::singleShot(3000, timer, &QObject::deleteLater);
  timer->start(20);
}

// Looks an entry up by command number and gives nullptr when there is none, which the tests use to
// show that a closed attractor has left the menu. Callers look again after each command instead of
// keeping the pointer.
QAction* Entry(FrameWindow& frame, int command) {
  for (QAction* a : frame.popup(kAttractorPopup)->actions())
    if (!a->isSeparator() && a->data().toInt() == command) return a;
  return nullptr;
}

// A missing file counts as size 0, so a save that wrote nothing fails the size checks.
qint64 FileSize(const std::string& path) { return QFile(QString::fromStdString(path)).size(); }

}  // namespace

using FrameTest = ShellTest;

TEST_F(FrameTest, MenuHasEveryItemWithItsAccessKeyAndHint) {
  // Number 204 stands in two pop-ups, as "Close" and as "Close all" of the &Window pop-up, so both
  // run the same command. The first pop-up ends in a separator because the attractors' entries go
  // below it and the table is still empty.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"&Attractor",
       {"201 &New", "203 &Open...", "204 &Close", "208 Clos&e all", "205 &Save",
        "206 Save &as...", "207 Save a&ll", "-", "209 &Modify", "-", "202 E&xit", "-"}},
      {"&Edit", {"220 Settings..."}},
      {"&Formula", {"250 &Modify"}},
      {"&Visualize", {"400 &Bifurcation\tCtrl+B", "401 &2D-Attractor", "402 &3D-Attractor"}},
      {"&Window",
       {"300 &Maximize", "301 &Restore", "302 &Next", "204 C&lose all", "-",
        "100 &Tile\tCtrl+T", "101 &Cascade\tCtrl+C", "102 &Arrange icons"}},
      {"&Help", {"5555 In&dex", "5556 &Info"}},
  };
  const QList<QAction*> bar = frame->menuBar()->actions();
  // Fatal on a mismatch, since the loop below indexes the bar by the expected list's positions.
  ASSERT_EQ(bar.size(), int(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(bar[int(i)]->text().toStdString(), expected[i].first);
    EXPECT_EQ(Items(frame->popup(int(i))), expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(frame->windowTitle().toStdString(), "Frame-Window");
}

TEST_F(FrameTest, AcceleratorsGiveTheirCommands) {
  // The mapping is asked directly here, without a window or focus. The numbers are those of the
  // menu: 201 is New, 100 Tile, 101 Cascade and 400 Bifurcation, so Ctrl+C cascades and does not
  // copy.
  EXPECT_EQ(FrameWindow::acceleratorCommand(QKeyCombination(Qt::ShiftModifier, Qt::Key_F8)), 201);
  EXPECT_EQ(FrameWindow::acceleratorCommand(QKeyCombination(Qt::ControlModifier, Qt::Key_T)), 100);
  EXPECT_EQ(FrameWindow::acceleratorCommand(QKeyCombination(Qt::ControlModifier, Qt::Key_C)), 101);
  EXPECT_EQ(FrameWindow::acceleratorCommand(QKeyCombination(Qt::ControlModifier, Qt::Key_B)), 400);

  // Real keys on the frame: Ctrl+B opens a bifurcation view, or says why not.
  frame->activateWindow();
  // Keys are sent only once the frame is active; otherwise a slow window system would look like a
  // broken accelerator.
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  QTest::keyClick(frame.get(), Qt::Key_B, Qt::ControlModifier);
  ASSERT_EQ(MessageTexts(), std::vector<std::string>{"ERROR: No attractor!"});
  MakeLogistic();
  QTest::keyClick(frame.get(), Qt::Key_B, Qt::ControlModifier);
  ASSERT_NE(frame->activeView(), nullptr);
  EXPECT_EQ(frame->activeView()->state().wType, kViewBifurcation);

  // The document windows' keys: Ctrl+F6 the next view, Ctrl+F4 closes the active one.
  ViewWindow* bifurcation = frame->activeView();
  // The bifurcation view holds window slot 0 and this one slot 1, and the new view is active.
  // Ctrl+F6 therefore wraps round to slot 0, and Ctrl+F4 then empties slot 0 and leaves slot 1
  // open.
  ASSERT_NE(OpenView(kView2D), nullptr);
  QTest::keyClick(frame.get(), Qt::Key_F6, Qt::ControlModifier);
  EXPECT_EQ(frame->activeView(), bifurcation);
  QTest::keyClick(frame.get(), Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(Attractor[0].hWindowHandle[0], 0);
  EXPECT_NE(Attractor[0].hWindowHandle[1], 0);
}

TEST_F(FrameTest, CommandsWithoutWhatTheyNeedAreRefused) {
  struct Case {
    int command;
    const char* message;
  };
  const Case cases[] = {
      {kCmdModify, "ERROR: No attractor!"},
      {kCmdBifurcation, "ERROR: No attractor!"},
      {kCmd2D, "ERROR: No attractor!"},
      {kCmd3D, "ERROR: No attractor!"},
      {kCmdSave, "ERROR: No attractor!"},
      {kCmdSaveAs, "ERROR: No attractor!"},
      {kCmdSaveAll, "ERROR: No attractor!"},
      {kCmdMaximize, "Error: No window to maximize!"},
      {kCmdRestore, "Error: No window to restore!"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the comparison also proves that a command gives one message and
    // not several.
    messages.clear();
    frame->command(c.command);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message}) << c.command;
  }
  // The window commands still refuse with an attractor that has no view open.
  MakeAttractor({"x=y", "y=x"});
  // Not cleared between the two commands, so the expected list holds both refusals in order. The
  // formulas x=y and y=x contain no constant a bifurcation could vary.
  messages.clear();
  frame->command(kCmdMaximize);
  frame->command(kCmdBifurcation);
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{"Error: No window to maximize!",
                                                       "ERROR: This attractor has no constants!"}));
  // Without a view, close, next, tile and the help commands simply do nothing harmful.
  messages.clear();
  // The last number is a window list entry for a fourth view when none is open. The casts give the
  // braced list one element type, which the loop needs.
  for (int c : {int(kCmdNext), int(kCmdTile), int(kCmdCascade), int(kCmdArrangeIcons),
                int(kCmdFirstChild) + 3})
    frame->command(c);
  EXPECT_TRUE(messages.empty());
}

TEST_F(FrameTest, NewWithTheDialogCancelledLeavesNoAttractor) {
  // Must come before the command, which does not return until its dialog has closed.
  CancelNextModal();
  frame->command(kCmdNew);
  // -1 means no attractor is active. The cancelled one must give back its table slot and its menu
  // entry as well.
  EXPECT_EQ(ActAttraktor, -1);
  for (const attraktor& a : Attractor) EXPECT_EQ(a.bUsed, kSlotFree);
  EXPECT_EQ(Entry(*frame, kAttractorMenuBase), nullptr);
}

TEST_F(FrameTest, FiveViewsPerAttractorAndTheFreedSlotIsTakenAgain) {
  MakeHenon();
  std::vector<ViewWindow*> views;
  for (int i = 0; i < kMaxViews; ++i) {
    views.push_back(OpenView(kView2D));
    ASSERT_NE(views.back(), nullptr) << i;
  }
  // Views are numbered from 0, so the third one opened carries a 2 in its title.
  EXPECT_EQ(views[2]->subWindow()->windowTitle().toStdString(), "Attractor: 0: 2D Attractor 2");
  // The first view is as big as the next (its picture, and so a file's, the same
  // whatever was opened before), the status bar's message taking no room of its own.
  for (size_t i = 1; i < views.size(); ++i) EXPECT_EQ(views[i]->size(), views[0]->size()) << i;
  // New windows go in cascade, each fully inside the document area.
  const QRect area = frame->client()->viewport()->rect();
  for (size_t i = 0; i < views.size(); ++i) {
    EXPECT_TRUE(area.contains(views[i]->subWindow()->geometry())) << i;
    if (i > 0) {
      EXPECT_NE(views[i]->subWindow()->pos(), views[i - 1]->subWindow()->pos()) << i;
    }
  }
  // One view more than the table has room for: no window is made and the user is told once. The
  // limit is shared by all kinds of view, as a 3D view is refused after five 2D ones.
  EXPECT_EQ(OpenView(kView3D), nullptr);
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{
                                "ERROR: Maximum number of open windows for this attractor reached!"});

  // Closing clears the handle in the table at once. The next view goes into that gap, index 2, and
  // its title takes the number of the slot, not a running count.
  views[2]->subWindow()->close();
  EXPECT_EQ(Attractor[0].hWindowHandle[2], 0);
  ViewWindow* again = OpenView(kView3D);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->state().wWin, 2);
  EXPECT_EQ(again->subWindow()->windowTitle().toStdString(), "Attractor: 0: 3D Attractor 2");
  EXPECT_EQ(frame->client()->subWindowList().size(), kMaxViews);
}

TEST_F(FrameTest, AttractorEntriesFollowTheTableAndBringTheirViewForward) {
  MakeHenon();
  ViewWindow* first = OpenView(kView2D);
  MakeLogistic();
  ViewWindow* second = OpenView(kViewBifurcation);
  ASSERT_TRUE(first && second);

  // Entries below the last separator, in the order made; the active one checked.
  const std::vector<std::string> items = Items(frame->popup(kAttractorPopup));
  const std::vector<std::string> tail(items.end() - 3, items.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"-", "550 Attractor: 0", "551 Attractor: 1"}));
  EXPECT_FALSE(Entry(*frame, 550)->isChecked());
  EXPECT_TRUE(Entry(*frame, 551)->isChecked());

  // Choosing an entry moves four things together: the active view, ActAttraktor, the check mark
  // and the frame's title.
  frame->command(550);
  EXPECT_EQ(frame->activeView(), first);
  EXPECT_EQ(ActAttraktor, 0);
  EXPECT_TRUE(Entry(*frame, 550)->isChecked());
  EXPECT_FALSE(Entry(*frame, 551)->isChecked());
  EXPECT_EQ(frame->windowTitle().toStdString(), "Attractor: 0");

  // A name is shown as it is, '&' included.
  std::snprintf(Attractor[1].name, kNameField, "%s", "Fish & Chips");
  // The name was written straight into the table, so the menu entry has to be brought up to date.
  // Qt reads a single '&' as the mark of an access key, which is why the entry's text must hold it
  // doubled to show one.
  InitNewAttractor(1);
  EXPECT_EQ(Entry(*frame, 551)->text().toStdString(), "Fish && Chips");

  // Closing the active attractor hands the check to the lowest remaining one.
  frame->command(551);
  EXPECT_EQ(frame->activeView(), second);
  // Checked before closing, because the close command acts on the active attractor and would
  // otherwise remove the wrong one.
  ASSERT_EQ(ActAttraktor, 1);
  frame->command(kCmdClose);
  EXPECT_EQ(Entry(*frame, 551), nullptr);
  EXPECT_EQ(ActAttraktor, 0);
  ASSERT_NE(Entry(*frame, 550), nullptr);
  EXPECT_TRUE(Entry(*frame, 550)->isChecked());
}

TEST_F(FrameTest, WindowCloseAllClosesOnlyTheActiveAttractor) {
  MakeHenon();
  ViewWindow* kept = OpenView(kView2D);
  MakeLogistic();
  OpenView(kViewBifurcation);
  OpenView(kView2D);
  ASSERT_EQ(frame->client()->subWindowList().size(), 3);
  frame->command(kCmdClose);  // "C&lose all" of the &Window pop-up
  // No event loop runs here, so the deferred deletions have to be delivered by hand before the
  // sub-windows are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Attractor[1].bUsed, kSlotFree);
  ASSERT_EQ(frame->client()->subWindowList().size(), 1);
  EXPECT_EQ(frame->client()->subWindowList()[0]->widget(), kept);
  EXPECT_EQ(ActAttraktor, 0);
  // The remaining view is the active one: Window commands find it.
  EXPECT_EQ(frame->activeView(), kept);
  // wActWindow holds the view's slot index in its attractor, not a window handle.
  EXPECT_EQ(Attractor[0].wActWindow, int16_t(kept->state().wWin));
  frame->command(kCmdMaximize);
  // The message is read only when the check fails, and then there is at least one, so at(0) does
  // not throw on the empty list of a passing run.
  EXPECT_TRUE(messages.empty()) << MessageTexts().at(0);
  EXPECT_TRUE(kept->subWindow()->isMaximized());

  frame->command(kCmdCloseAll);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ActAttraktor, -1);
  EXPECT_TRUE(frame->client()->subWindowList().isEmpty());
}

TEST_F(FrameTest, WindowListNamesTheOpenViewsAndActivatesThem) {
  MakeHenon();
  ViewWindow* a = OpenView(kView2D);
  ViewWindow* b = OpenView(kView3D);
  // The list is filled on this call, so it has to come after the views are opened and before the
  // pop-up is read.
  frame->fillWindowList();
  const std::vector<std::string> items = Items(frame->popup(kWindowPopup));
  const std::vector<std::string> tail(items.end() - 3, items.end());
  // Command numbers count from 3000 and access keys from 1: the view at list position 1 is command
  // 3001 with key 2.
  EXPECT_EQ(tail, (std::vector<std::string>{"-", "3000 &1 Attractor: 0: 2D Attractor 0",
                                            "3001 &2 Attractor: 0: 3D Attractor 1"}));
  EXPECT_EQ(frame->activeView(), b);
  frame->command(kCmdFirstChild);
  EXPECT_EQ(frame->activeView(), a);
  EXPECT_EQ(Attractor[0].wActWindow, 0);
  frame->command(kCmdNext);
  EXPECT_EQ(frame->activeView(), b);

  frame->command(kCmdMaximize);
  EXPECT_TRUE(b->subWindow()->isMaximized());
  frame->command(kCmdRestore);
  EXPECT_FALSE(b->subWindow()->isMaximized());
  EXPECT_TRUE(messages.empty());
}

TEST_F(FrameTest, TileCascadeAndArrangeIcons) {
  MakeHenon();
  ViewWindow* a = OpenView(kView2D);
  ViewWindow* b = OpenView(kView2D);
  frame->command(kCmdTile);
  EXPECT_FALSE(a->subWindow()->geometry().intersects(b->subWindow()->geometry()));
  frame->command(kCmdCascade);
  EXPECT_TRUE(a->subWindow()->geometry().intersects(b->subWindow()->geometry()));

  a->subWindow()->showMinimized();
  b->subWindow()->showMinimized();
  frame->command(kCmdArrangeIcons);
  const QRect ga = a->subWindow()->geometry(), gb = b->subWindow()->geometry();
  const int bottom = frame->client()->viewport()->height();
  // QRect::bottom() and right() give the last pixel inside, hence the + 1 for the edge. An icon at
  // left 0 that is 160 wide has right() 159, and its neighbour starts at 160.
  EXPECT_EQ(ga.bottom() + 1, bottom);
  EXPECT_EQ(gb.bottom() + 1, bottom);
  EXPECT_EQ(ga.left(), 0);
  EXPECT_EQ(gb.left(), ga.right() + 1);
}

TEST_F(FrameTest, ExitWarnsAndClosingTheFrameDoesNot) {
  MakeHenon();
  OpenView(kView2D);
  // The first round answers Cancel: the warning appears once, and both the attractor and the frame
  // stay. The second round answers OK to the same question and everything closes.
  messageAnswer = IDCANCEL;
  frame->command(kCmdExit);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Be sure you have saved your work!");
  EXPECT_EQ(messages[0].caption, "Warning");
  EXPECT_EQ(messages[0].flags, unsigned(MB_OKCANCEL));
  EXPECT_EQ(Attractor[0].bUsed, kSlotInUse);
  EXPECT_TRUE(frame->isVisible());

  messageAnswer = IDOK;
  frame->command(kCmdExit);
  EXPECT_EQ(Attractor[0].bUsed, kSlotFree);
  EXPECT_FALSE(frame->isVisible());
}

TEST_F(FrameTest, ClosingTheFrameClosesEverythingWithoutAsking) {
  MakeHenon();
  ViewWindow* view = OpenView(kView2D);
  // Starts a drawing, so that the close also has to deal with a view whose run has begun.
  view->drawStart();
  MakeLogistic();
  OpenView(kViewBifurcation);
  frame->close();
  EXPECT_TRUE(messages.empty());
  for (const attraktor& a : Attractor) EXPECT_EQ(a.bUsed, kSlotFree);
  EXPECT_EQ(ActAttraktor, -1);
}

TEST_F(FrameTest, OpenAndSaveGoThroughTheFileDialogs) {
  QTemporaryDir dir;
  const std::string first = dir.filePath("first.spz").toStdString();
  const std::string second = dir.filePath("second.spz").toStdString();

  MakeHenon();
  OpenView(kView2D);
  fileNames = {first};
  frame->command(kCmdSave);  // not loaded from a file: asks for a name
  EXPECT_EQ(fileDialogs, std::vector<std::string>{"save Save Attractor"});
  // The size tells how many views were stored: a header, and one record for the single open view.
  EXPECT_EQ(FileSize(first), kSpzHeaderBytes + kSpzViewBytes);
  frame->command(kCmdClose);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  fileDialogs.clear();
  fileNames = {first};
  // The attractor was closed before, so the loaded one takes slot 0 again. Its stored view is
  // opened with it.
  frame->command(kCmdOpen);
  EXPECT_EQ(fileDialogs, std::vector<std::string>{"open Load Attractor"});
  ASSERT_EQ(ActAttraktor, 0);
  EXPECT_EQ(std::string(Attractor[0].FileName), first);
  ASSERT_NE(frame->activeView(), nullptr);
  EXPECT_EQ(frame->activeView()->subWindow()->windowTitle().toStdString(),
            "Attractor: 0: 2D Attractor 0");

  // Save after Open writes without asking; Save as asks every time.
  fileDialogs.clear();
  // Removed so that the size check below can only pass if Save wrote the file again; the old file
  // would have the same size.
  QFile::remove(QString::fromStdString(first));
  frame->command(kCmdSave);
  EXPECT_TRUE(fileDialogs.empty());
  EXPECT_EQ(FileSize(first), kSpzHeaderBytes + kSpzViewBytes);
  fileNames = {second};
  frame->command(kCmdSaveAs);
  EXPECT_EQ(fileDialogs, std::vector<std::string>{"save Save Attractor"});
  EXPECT_EQ(FileSize(second), kSpzHeaderBytes + kSpzViewBytes);
  EXPECT_TRUE(messages.empty());
}

// A FIFO would block the window in open() until a peer came: the file commands
// take regular files only and say so.
TEST_F(FrameTest, FileCommandsRefuseWhatIsNotARegularFile) {
  QTemporaryDir dir;
  const std::string fifo = dir.filePath("pipe.spz").toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  MakeHenon();
  OpenView(kView2D);
  for (int command : {kCmdOpen, kCmdSaveAs}) {
    messages.clear();
    fileNames = {fifo};
    frame->command(command);  // returns: nothing waits for a writer or a reader
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error: \"" + fifo + "\" is not a regular file."})
        << command;
  }
  // A refused Save as must not leave its name with the attractor, and a refused Open must not keep
  // the slot it would have filled.
  EXPECT_EQ(Attractor[0].FileName[0], '\0');
  EXPECT_EQ(Attractor[1].bUsed, kSlotFree);

  // Save and Save all write to the file the attractor came from without asking:
  // that file may have become a FIFO since.
  const std::string saved = dir.filePath("saved.spz").toStdString();
  // One name for each of the two commands: Save as writes the file and Open reads it back into a
  // further slot, which becomes the active one.
  fileNames = {saved, saved};
  frame->command(kCmdSaveAs);
  frame->command(kCmdOpen);
  ASSERT_GE(ActAttraktor, 0);
  ASSERT_EQ(std::string(Attractor[ActAttraktor].FileName), saved);
  // mkfifo fails on a path that exists, so the regular file has to go before the FIFO can take its
  // name.
  ASSERT_EQ(::unlink(saved.c_str()), 0);
  ASSERT_EQ(::mkfifo(saved.c_str(), 0600), 0);
  for (int command : {kCmdSave, kCmdSaveAll}) {
    messages.clear();
    frame->command(command);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Error: \"" + saved + "\" is not a regular file."})
        << command;
  }
}

TEST_F(FrameTest, SaveAllSavesEveryAttractorAsSaveWould) {
  QTemporaryDir dir;
  const std::string loaded = dir.filePath("loaded.spz").toStdString();
  const std::string fresh = dir.filePath("fresh.spz").toStdString();
  MakeHenon();
  fileNames = {loaded};
  // No view is open at this point, so the file consists of the header alone. That is why its size
  // is compared without a view record further down.
  frame->command(kCmdSave);
  frame->command(kCmdClose);
  fileNames = {loaded};
  frame->command(kCmdOpen);  // slot 0, with its file name
  MakeLogistic();            // slot 1, never saved
  OpenView(kViewBifurcation);
  // Makes slot 0 active, so that the checks after Save all can show that saving slot 1 as well did
  // not change the active attractor or the title.
  frame->command(550);       // attractor 0 active
  QFile::remove(QString::fromStdString(loaded));

  fileDialogs.clear();
  // One name is enough: attractor 0 goes back to its own file, and only attractor 1 asks.
  fileNames = {fresh};
  frame->command(kCmdSaveAll);
  EXPECT_EQ(fileDialogs, std::vector<std::string>{"save Save Attractor"});
  EXPECT_EQ(FileSize(loaded), kSpzHeaderBytes);
  EXPECT_EQ(FileSize(fresh), kSpzHeaderBytes + kSpzViewBytes);
  EXPECT_EQ(ActAttraktor, 0);
  EXPECT_EQ(frame->windowTitle().toStdString(), "Attractor: 0");

  // A cancelled dialog skips that attractor and saves the others.
  QFile::remove(QString::fromStdString(loaded));
  // The only name was used up by the first Save all, so the dialog for attractor 1 now comes back
  // without one. The removed file of attractor 0 must still reappear.
  frame->command(kCmdSaveAll);
  EXPECT_EQ(FileSize(loaded), kSpzHeaderBytes);
  EXPECT_TRUE(messages.empty());
}

TEST_F(FrameTest, InfoShowsWhatTheProgramIs) {
  frame->command(kCmdInfo);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "About Tarvol");
  // rfind with position 0 looks at the start of the text only, so a result of 0 means that the
  // text begins with the name and version.
  EXPECT_EQ(messages[0].text.rfind("Tarvol " TARVOL_TEST_VERSION, 0), 0u) << messages[0].text;
  EXPECT_NE(messages[0].text.find("strange attractors"), std::string::npos);
}

TEST_F(FrameTest, CommandDialogNeedsAnOpenActiveView) {
  EXPECT_EQ(OpenCentralDlg(0), 0);  // no attractor
  MakeHenon();
  EXPECT_EQ(OpenCentralDlg(0), 0);  // no view
  ViewWindow* view = OpenView(kView2D);
  // The attractor stays in the table with no open view, which is a different case from never
  // having had one. Each refusal is silent: the call returns 0, no message appears and hCentralDlg
  // stays 0.
  view->subWindow()->close();       // the active view closed
  EXPECT_EQ(OpenCentralDlg(0), 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(hCentralDlg, 0);
}

// A library once loaded stays loaded for the process (its control class lives in
// it), so the missing case runs in a process of its own.
TEST_F(FrameTest, MissingButtonLibraryIsReportedAndTheProgramRunsOn) {
  // This style starts the test program afresh for the child. A plain fork would inherit a library
  // that an earlier test had loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's messages are not visible to the parent, so the child judges them itself: it exits
  // with 0 only if the load failed and exactly one fitting message came. The text also goes to
  // stderr, where the pattern is matched.
  EXPECT_EXIT(
      {
        const bool loaded = LoadButtonLibrary("/nonexistent");
        const bool told = messages.size() == 1 && messages[0].caption == "No Library" &&
                          messages[0].text.rfind("Unable to load ZUZOZIZOR.DLL: 0", 0) == 0 &&
                          messages[0].text.find("libtrvbtn.so") != std::string::npos;
        std::fprintf(stderr, "%s\n", messages.empty() ? "" : messages[0].text.c_str());
        std::exit(!loaded && told ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Unable to load");
}

TEST_F(FrameTest, HelpIndexOpensTheIndexAndTheEndClosesIt) {
  frame->command(kCmdHelpIndex);
  ASSERT_NE(HelpViewer(), nullptr);
  EXPECT_TRUE(HelpViewer()->isVisible());
  EXPECT_NE(HelpViewerPage().indexOf("index"), -1) << HelpViewerPage().toStdString();
  frame->close();
  // The viewer may be destroyed or only hidden when the frame closes; both count as closed.
  EXPECT_TRUE(HelpViewer() == nullptr || !HelpViewer()->isVisible());
}

// A quit from outside asks every window whether it may close; the frame closes the
// attractors first, so that an open dialog cannot refuse and keep the program alive.
TEST_F(FrameTest, AQuitFromOutsideClosesEverythingFirst) {
  const bool buttons = LoadButtonLibrary(TARVOL_BUTTON_DIR);
  MakeHenon();
  OpenView(kView2D);
  ASSERT_EQ(OpenCentralDlg(0), 1);
  // The second dialog is opened only where the button library could be loaded; without it the test
  // goes on with the command dialog alone.
  if (buttons) {
    ASSERT_EQ(OpenJustifyDlg(0, 0, hwndFrame), 1);
  }
  bool ended = false;
  // Queued so that it runs inside exec() below; a quit asked for before the loop has started would
  // have no effect.
  QTimer::singleShot(0, [] { QApplication::quit(); });
  QTimer::singleShot(5000, [&] {
    if (!ended) QApplication::exit(1);
  });
  // Status 0 comes from the quit. If a window refused it, the five-second timer ends the loop with
  // 1, and the test fails instead of hanging.
  const int status = QApplication::exec();
  ended = true;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Attractor[0].bUsed, kSlotFree);
  EXPECT_EQ(hCentralDlg, 0);
  EXPECT_EQ(hJustifyDlg, 0);
  EXPECT_FALSE(frame->isVisible());
}
