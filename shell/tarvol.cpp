#include "shell/tarvol.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QLibrary>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <cstring>
#include <memory>

#include "model/extern.h"
#include "model/files.h"
#include "model/lifecycle.h"
#include "platform/handles.h"
#include "platform/help.h"
#include "platform/messagebox.h"
#include "shell/dialogs.h"
#include "shell/resources.h"
#include "shell/statusbar.h"
#include "shell/viewwnd.h"

#ifndef TARVOL_VERSION
// Has to be a string literal, because about() joins it to the neighbouring literals at compile
// time.
#define TARVOL_VERSION "0"
#endif

namespace {

constexpr const char* kHelpFile = "tarvol.hlp";
constexpr int kHelpIndexContext = 36;

// A menu text shows '&' as an access key; a name shows it as it is.
QString MenuName(const char* name) {
  // Undoubled, "R&D" would appear as "RD" with D as its access key.
  return QString::fromLatin1(name).replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

FrameWindow::FrameWindow() {
  setWindowTitle("Frame-Window");
  setWindowIcon(TarvolIcon());
  client_ = new QMdiArea(this);
  client_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  client_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(client_);
  setAcceptDrops(true);  // the document area and the views pass drops up to here
  connect(client_, &QMdiArea::subWindowActivated, this, &FrameWindow::viewActivated);
  buildMenu();
  status_ = new DrawingStatus(statusBar(), client_);
  for (const Accelerator& a : MDIMenu()) {
    auto* shortcut = new QShortcut(QKeySequence(a.key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, id = a.command] { command(id); });
  }
  // The document windows' own keys: Ctrl+F6 goes on to the next view (Ctrl+F4, which
  // closes it, is the system menu's of each document window).
  auto* nextKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6), this);
  connect(nextKey, &QShortcut::activated, client_, &QMdiArea::activateNextSubWindow);
  // Installed on the application object, so that eventFilter() sees a quit before the application
  // acts on it.
  qApp->installEventFilter(this);
  handle_ = IssueHandle(this);
  clientHandle_ = IssueHandle(client_);
  hwndFrame = handle_;
  hwndMDIClient = clientHandle_;
}

FrameWindow::~FrameWindow() {
  shutDown();
  // The document area outlives this body: the windows it still closes must not
  // report their activation to a frame that is no more.
  disconnect(client_, nullptr, this, nullptr);
  ReleaseHandle(clientHandle_);
  ReleaseHandle(handle_);
  if (hwndFrame == handle_) hwndFrame = 0;
  if (hwndMDIClient == clientHandle_) hwndMDIClient = 0;
}

void FrameWindow::buildMenu() {
  for (const MenuPopup& p : TarvolMenu()) {
    QMenu* menu = menuBar()->addMenu(QString::fromLatin1(p.text));
    for (const MenuItem& item : p.items) {
      if (item.id == 0) {
        menu->addSeparator();
        continue;
      }
      // The text after "\t" is the shortcut hint; the accelerators do the work.
      QAction* action = menu->addAction(QString::fromLatin1(item.text));
      action->setData(item.id);
      connect(action, &QAction::triggered, this, [this, id = item.id] { command(id); });
    }
    popups_.push_back(menu);
  }
  // The list of open views is rebuilt each time the pop-up opens, so it needs no upkeep as views
  // come, go or change their titles.
  connect(popups_[kWindowPopup], &QMenu::aboutToShow, this, &FrameWindow::fillWindowList);
}

QMenu* FrameWindow::popup(int index) const {
  return index >= 0 && index < int(popups_.size()) ? popups_[index] : nullptr;
}

// Returns 0 when no accelerator has this key; the menu table reserves that id for separators, so
// it cannot be mistaken for a command.
int FrameWindow::acceleratorCommand(QKeyCombination key) {
  for (const Accelerator& a : MDIMenu())
    if (a.key == key) return a.command;
  return 0;
}

void FrameWindow::fillWindowList() {
  QMenu* menu = popups_[kWindowPopup];
  // The separator is in windowList_ too, so it goes with the old entries and none is left behind
  // when no window is open.
  for (QAction* a : windowList_) {
    menu->removeAction(a);
    a->deleteLater();
  }
  windowList_.clear();
  const QList<QMdiSubWindow*> windows = client_->subWindowList(QMdiArea::CreationOrder);
  if (windows.isEmpty()) return;
  windowList_.push_back(menu->addSeparator());
  for (int i = 0; i < windows.size(); ++i) {
    QString text = windows[i]->windowTitle().replace(QLatin1Char('&'), QLatin1String("&&"));
    // The first nine windows get their digit as access key: "&1 title" up to "&9 title", then a
    // plain "10 title".
    text = (i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QStringLiteral("%1 ").arg(i + 1)) + text;
    QAction* action = menu->addAction(text);
    // The id carries the position in creation order, and command() looks it up in that same order:
    // the third window gets 3002 and is found again at index 2.
    action->setData(kCmdFirstChild + i);
    action->setCheckable(true);
    action->setChecked(windows[i] == client_->activeSubWindow());
    connect(action, &QAction::triggered, this, [this, id = kCmdFirstChild + i] { command(id); });
    windowList_.push_back(action);
  }
}

void FrameWindow::appendAttractorEntry(int command, const char* text) {
  // An entry already there under this command is replaced, so the map and the menu hold one action
  // per command.
  deleteAttractorEntry(command);
  QAction* action = popups_[kAttractorPopup]->addAction(MenuName(text));
  action->setData(command);
  action->setCheckable(true);
  // The parameter hides the method of the same name, hence this->command.
  connect(action, &QAction::triggered, this, [this, command] { this->command(command); });
  attractorEntries_[command] = action;
}

void FrameWindow::setAttractorEntryText(int command, const char* text) {
  if (auto it = attractorEntries_.find(command); it != attractorEntries_.end())
    it->second->setText(MenuName(text));
}

void FrameWindow::checkAttractorEntry(int command, bool checked) {
  if (auto it = attractorEntries_.find(command); it != attractorEntries_.end())
    it->second->setChecked(checked);
}

void FrameWindow::deleteAttractorEntry(int command) {
  auto it = attractorEntries_.find(command);
  if (it == attractorEntries_.end()) return;
  popups_[kAttractorPopup]->removeAction(it->second);
  // Deletion waits for the event loop, so an entry can be removed even while its own triggered
  // signal is being handled.
  it->second->deleteLater();
  attractorEntries_.erase(it);
}

void FrameWindow::showDocumentArea(bool visible) {
  if (!visible) {
    // Set before hiding, so that viewActivated() already ignores activations that the hiding
    // itself brings about.
    documentsHidden_ = true;
    client_->hide();
    return;
  }
  // The flag is still set while the area is shown, so activations during show() are held back; the
  // steps below then report the view that ends up active.
  client_->show();
  documentsHidden_ = false;
  // A hidden area activates no sibling as its views close: the remaining view used
  // last becomes the active one, as when a single view closes.
  const QList<QMdiSubWindow*> left = client_->subWindowList(QMdiArea::ActivationHistoryOrder);
  if (!client_->activeSubWindow() && !left.isEmpty()) {
    client_->setActiveSubWindow(left.last());
    if (client_->activeSubWindow()) return;  // told through subWindowActivated
  }
  // Views activated while the area was hidden (as others closed) were not told.
  viewActivated(client_->activeSubWindow());
}

ViewWindow* FrameWindow::createView(const char* title, uint16_t wType, uint16_t slot,
                                    bool bifurcationStart) {
  const QSize area = client_->viewport()->size();
  // Three fifths of the area, but at least 320 by 240: an area of 1000 by 800 gives 600 by 480.
  const QSize size(std::max(320, area.width() * 3 / 5), std::max(240, area.height() * 3 / 5));
  auto* view = new ViewWindow(wType, slot, bifurcationStart, size);
  // A view without a handle is given up before it enters the area, while it still has no owner;
  // the caller gets null.
  if (!view->handle()) {
    delete view;
    return nullptr;
  }
  QMdiSubWindow* sub = client_->addSubWindow(view);
  // From here on the document window owns the view, and closing it deletes both.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxCritical));
  const QString text = QString::fromLatin1(title);
  view->setWindowTitle(text);
  sub->setWindowTitle(text);
  sub->show();
  // The document window holds the client area asked for. It goes in cascade below
  // the ones before it, one title bar further each, starting over at the top where
  // the next would leave the area.
  sub->resize(sub->size() + (size - view->size()));
  // With an area of 1000 by 800 and a document window of 608 by 510 around a view of 600 by 480,
  // the step is 30 and 1 + 290 / 30 = 10 places fit. The new window is already in the list, hence
  // the minus one: the first goes to place 0, the tenth to 9 and the eleventh to 0 again. The max
  // calls keep both divisors at 1 or more.
  const int step = std::max(1, sub->height() - view->height());
  const int fits =
      1 + std::max(0, std::min(area.width() - sub->width(), area.height() - sub->height())) / step;
  const int place = (int(client_->subWindowList().size()) - 1) % fits;
  sub->move(place * step, place * step);
  client_->setActiveSubWindow(sub);
  // If the activation signal has told the view already, activeView_ holds it and this call does
  // nothing.
  viewActivated(sub);
  return view;
}

// Null also when the active document window holds something other than a ViewWindow.
ViewWindow* FrameWindow::activeView() const {
  QMdiSubWindow* sub = client_->activeSubWindow();
  return sub ? qobject_cast<ViewWindow*>(sub->widget()) : nullptr;
}

void FrameWindow::viewActivated(QMdiSubWindow* window) {
  if (documentsHidden_ || !window) return;
  auto* view = qobject_cast<ViewWindow*>(window->widget());
  // Only a change of the active view counts, not the frame regaining activation.
  if (!view || view == activeView_) return;
  // Stored before the call, so that a further activation of the same view arriving during
  // activated() is ignored.
  activeView_ = view;
  view->activated();
}

// Takes the ids of menus, shortcuts and the window list alike. The two ranges of computed ids are
// tested first, since the switch knows fixed ids alone; an id that matches nothing has no effect.
void FrameWindow::command(int id, int) {
  if (id >= kAttractorMenuBase && id < kAttractorMenuBase + kMaxAttractors) {
    selectAttractor(id - kAttractorMenuBase);
    return;
  }
  if (id >= kCmdFirstChild && id < kCmdFirstChild + kMaxAttractors * kMaxViews) {
    const QList<QMdiSubWindow*> windows = client_->subWindowList(QMdiArea::CreationOrder);
    const int i = id - kCmdFirstChild;
    // A position beyond the windows open now is ignored.
    if (i < windows.size()) {
      if (windows[i]->isMinimized()) windows[i]->showNormal();
      client_->setActiveSubWindow(windows[i]);
    }
    return;
  }
  switch (id) {
    case kCmdTile:
      client_->tileSubWindows();
      break;
    case kCmdCascade:
      client_->cascadeSubWindows();
      break;
    case kCmdArrangeIcons:
      arrangeIcons();
      break;
    case kCmdNew:
      // The slot is initialised only when NewAttractor() answers 1; it is then the one
      // ActAttraktor names.
      if (NewAttractor(0) == 1) InitNewAttractor(uint16_t(ActAttraktor));
      break;
    case kCmdExit:
      if (MessageBox(this, "Be sure you have saved your work!", "Warning", MB_OKCANCEL) ==
          IDOK) {
        // close() leads to closeEvent(), which calls shutDown() again; by then its flag is set and
        // the second call returns at once.
        shutDown();
        close();
      }
      break;
    case kCmdOpen:
      LOADFILE(clientHandle_, kFileSpecification);
      break;
    case kCmdClose:
      CloseAttractor(ActAttraktor);
      break;
    case kCmdSave:
      saveAttractor(false);
      break;
    case kCmdSaveAs:
      saveAttractor(true);
      break;
    case kCmdSaveAll:
      saveAll();
      break;
    case kCmdCloseAll:
      for (int i = 0; i < kMaxAttractors; ++i)
        if (AttractorInUse(i)) CloseAttractor(i);
      break;
    case kCmdModify:
      if (!AttractorInUse(ActAttraktor)) {
        MessageBox(this, "No attractor!", "ERROR", MB_OK);
        break;
      }
      AttractorDialog(this);
      break;
    case kCmdSettings:
      SettingsDialog(this);
      break;
    case kCmdFormula:
      FormulaDialog(this);
      break;
    case kCmdMaximize:
    case kCmdRestore:
      if (QMdiSubWindow* sub = client_->activeSubWindow()) {
        if (id == kCmdMaximize)
          sub->showMaximized();
        else
          sub->showNormal();
      } else {
        MessageBox(nullptr, id == kCmdMaximize ? "No window to maximize!" : "No window to restore!",
                   "Error", MB_OK);
      }
      break;
    case kCmdNext:
      client_->activateNextSubWindow();
      break;
    case kCmdBifurcation:
    case kCmd2D:
    case kCmd3D:
      // The view type is the distance from the base id: with 400 as the base, kCmd2D gives 401 -
      // 400 = 1.
      NewView(uint16_t(id - kCmdVisualize));
      break;
    case kCmdHelpIndex:
      WinHelp(this, kHelpFile, HELP_CONTEXT, kHelpIndexContext);
      break;
    case kCmdInfo:
      about();
      break;
    default:
      break;
  }
}

void FrameWindow::saveAttractor(bool saveAs) {
  if (!AttractorInUse(ActAttraktor)) {
    MessageBox(this, "No attractor!", "ERROR", MB_OK);
    return;
  }
  attraktor& a = Attractor[ActAttraktor];
  // The file it came from may have been replaced by a FIFO meanwhile.
  if (!saveAs && !RegularFileOrNew(this, std::string(a.FileName, strnlen(a.FileName, kPathField))))
    return;
  SAVEFILE(clientHandle_, kFileSpecification, uint16_t(ActAttraktor), a.FileName, saveAs);
}

void FrameWindow::saveAll() {
  // The loop activates attractors as it goes, so the current one is noted here and put back at the
  // end, provided its slot is still in use.
  const int active = ActAttraktor;
  bool any = false;
  for (int i = 0; i < kMaxAttractors; ++i) {
    if (Attractor[i].bUsed != kSlotInUse) continue;
    any = true;
    // The frame title names the attractor a save dialog asks for.
    if (i != ActAttraktor) ActivateAttractor(uint16_t(i));
    attraktor& a = Attractor[i];
    // FileName may fill its field without a terminating zero, so strnlen bounds the copy. A file
    // that is turned down skips this attractor, and the loop goes on with the next.
    if (!RegularFileOrNew(this, std::string(a.FileName, strnlen(a.FileName, kPathField)))) continue;
    SAVEFILE(clientHandle_, kFileSpecification, uint16_t(i), a.FileName, 0);
  }
  if (!any) {
    MessageBox(this, "No attractor!", "ERROR", MB_OK);
    return;
  }
  if (AttractorInUse(active) && active != ActAttraktor) ActivateAttractor(uint16_t(active));
}

void FrameWindow::selectAttractor(int n) {
  if (!AttractorInUse(n)) return;
  const attraktor& a = Attractor[n];
  // wActWindow indexes hWindowHandle, so a value outside the array counts as having no view. The
  // attractor is activated below even when no view could be brought forward.
  if (a.wActWindow >= 0 && a.wActWindow < kMaxViews)
    if (ViewWindow* view = ViewFromHandle(a.hWindowHandle[a.wActWindow]))
      if (QMdiSubWindow* sub = view->subWindow()) {
        if (sub->isMinimized()) sub->showNormal();
        client_->setActiveSubWindow(sub);
        view->setFocus(Qt::OtherFocusReason);
      }
  ActivateAttractor(uint16_t(n));
}

void FrameWindow::arrangeIcons() {
  // Minimized views in rows along the bottom of the area, left to right.
  const QSize area = client_->viewport()->size();
  // rowBottom is the line the current row stands on, rowTop the highest edge in it so far; the
  // next row stands on that edge, so icons of different heights do not overlap.
  int x = 0, rowBottom = area.height(), rowTop = area.height();
  for (QMdiSubWindow* w : client_->subWindowList(QMdiArea::CreationOrder)) {
    if (!w->isMinimized() || w->isHidden()) continue;
    const QSize s = w->size();
    // In an area 500 wide and 300 high, icons of 160 by 30 stand at x = 0, 160 and 320 with their
    // tops at 270. The fourth would end at 640, so it starts a new row at x = 0 with its top at
    // 240. Testing x > 0 keeps an icon wider than the area from opening a second row for itself.
    if (x > 0 && x + s.width() > area.width()) {
      x = 0;
      rowBottom = rowTop;
    }
    const int top = rowBottom - s.height();
    w->move(x, top);
    rowTop = x == 0 ? top : std::min(rowTop, top);
    x += s.width();
  }
}

void FrameWindow::about() {
  MessageBox(this,
             "Tarvol " TARVOL_VERSION
             "\n\nDefines, computes and draws strange attractors and bifurcation diagrams.",
             "About Tarvol", MB_OK | MB_ICONINFORMATION);
}

void FrameWindow::closeEvent(QCloseEvent* e) {
  // Closing the frame asks nothing; Exit has warned already.
  shutDown();
  e->accept();
}

// The event is passed on in either case, so the quit goes ahead once the attractors are closed.
bool FrameWindow::eventFilter(QObject* watched, QEvent* e) {
  // A quit from outside (the session ending, QApplication::quit) asks every window
  // whether it may close, and an open dialog would refuse: the attractors close
  // first, and their dialogs with them.
  if (watched == qApp && e->type() == QEvent::Quit) closeEverything();
  return QMainWindow::eventFilter(watched, e);
}

void FrameWindow::dragEnterEvent(QDragEnterEvent* e) {
  // A drag without files is left unaccepted, so that the source shows it cannot be dropped here.
  if (!DroppedFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void FrameWindow::dragMoveEvent(QDragMoveEvent* e) {
  if (!DroppedFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void FrameWindow::dropEvent(QDropEvent* e) {
  const QStringList files = DroppedFiles(e->mimeData());
  if (files.isEmpty()) return;
  e->acceptProposedAction();
  // The drag ends first: the loads' message boxes must not hold the dropping program.
  QTimer::singleShot(0, this, [this, files] { openFiles(files); });
}

// There are two flags because a quit event may have run closeEverything() already, without
// shutDown_ being set. shutDown_ is set before quit(), since quitting asks the frame to close and
// closeEvent() comes back here.
void FrameWindow::shutDown() {
  if (shutDown_) return;
  closeEverything();
  shutDown_ = true;
  QCoreApplication::quit();
}

void FrameWindow::closeEverything() {
  if (closedEverything_) return;
  // Set before the work, so that a call arriving while an attractor is being closed returns at
  // once instead of starting a second round.
  closedEverything_ = true;
  outside_.stop();
  WinHelp(this, kHelpFile, HELP_QUIT, 0);
  for (int i = 0; i < kMaxAttractors; ++i)
    if (AttractorInUse(i)) CloseAttractor(i);
}

// True when the library is in place, also from an earlier call. A failure leaves loaded null, so a
// later call tries again. Each failing path puts its cause in reason, for the one message box at
// the end.
bool LoadButtonLibrary(const QString& programDir) {
  static QLibrary* loaded = nullptr;  // stays loaded: its control class lives in it
  if (loaded) return true;
  constexpr const char* kName = "libtrvbtn.so";
  // Beside the program (the build tree), then in the lib/ beside its bin/ (an
  // installed tree: the program's run path names the same folder).
  const QString installed = QDir::cleanPath(programDir + QLatin1String("/../lib"));
  QString found;
  // The first copy that exists is taken, the program's own folder before the installed one; if it
  // then fails to load, the other is not tried. For a program in /opt/tarvol/bin the second folder
  // is /opt/tarvol/lib.
  for (const QString& dir : {programDir, installed}) {
    const QString candidate = dir + QLatin1Char('/') + QLatin1String(kName);
    if (found.isEmpty() && QFileInfo::exists(candidate)) found = candidate;
  }
  std::unique_ptr<QLibrary> library;
  QString reason;
  if (!found.isEmpty()) {
    library = std::make_unique<QLibrary>(found);
    if (!library->load()) {
      reason = library->errorString();
      library.reset();
    }
  } else {
    // A bare file name leaves the search to the dynamic linker.
    library = std::make_unique<QLibrary>(QString::fromLatin1(kName));
    if (!library->load()) {
      reason = QStringLiteral("%1 is neither beside the program (%2), nor in %3, nor on the "
                              "library path")
                   .arg(QLatin1String(kName), programDir, installed);
      library.reset();
    }
  }
  using InitButtonsProc = void (*)();
  InitButtonsProc init = nullptr;
  if (library) {
    // resolve() looks for this exact name, so the library has to export it with C linkage, as a
    // function without parameters or result.
    init = reinterpret_cast<InitButtonsProc>(library->resolve("INITBUTTONS"));
    if (!init) reason = QStringLiteral("%1 has no entry INITBUTTONS").arg(library->fileName());
  }
  if (!init) {
    const QString text = QStringLiteral(
                             "Unable to load ZUZOZIZOR.DLL: 0\n\n%1.\n\n"
                             "Tarvol runs on, but the justify dialogs cannot be opened.")
                             .arg(reason);
    MessageBox(nullptr, text.toUtf8().constData(), "No Library", MB_OK);
    return false;
  }
  init();
  // Ownership passes from the unique_ptr to the static pointer, and only after init() has run, so
  // a set pointer means the library is ready for use.
  loaded = library.release();
  return true;
}
