// The program's start-up and its frame window ("Frame-Window"): the menu
// "TarvolMenu", the accelerators, the document area holding the views, and the
// frame's commands, dispatched by number through command().
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <map>

#include "model/wglobal.h"
#include "shell/outsidefiles.h"

class QMdiArea;
class QMdiSubWindow;
class DrawingStatus;
class QMenu;
class ViewWindow;

class FrameWindow : public QMainWindow {
  Q_OBJECT

 public:
  FrameWindow();
  ~FrameWindow() override;

  HWND handle() const { return handle_; }
  QMdiArea* client() const { return client_; }
  // The status bar's reading of the active document window.
  DrawingStatus* drawingStatus() const { return status_; }

  // WM_COMMAND: a menu item, an accelerator, an attractor entry (550..559) or an
  // entry of the &Window list (3000 on).
  void command(int id, int code = 0);

  // The menu: the pop-ups from left to right, the frame command an accelerator gives
  // (0 for none).
  QMenu* popup(int index) const;
  static int acceleratorCommand(QKeyCombination key);
  // Refills the &Window list (it is also refilled each time the pop-up opens).
  void fillWindowList();

  // The attractor entries of the "&Attractor" pop-up.
  void appendAttractorEntry(int command, const char* text);
  void setAttractorEntryText(int command, const char* text);
  void checkAttractorEntry(int command, bool checked);
  void deleteAttractorEntry(int command);
  void showDocumentArea(bool visible);

  // A new view of ActAttraktor in its own document window, made the active one.
  // Null when it could not be made.
  ViewWindow* createView(const char* title, uint16_t wType, uint16_t slot,
                         bool bifurcationStart);
  ViewWindow* activeView() const;

  // Files from outside (the command line, a drop): .spz as Open, .for as the
  // collection's Load, one after the other (shell/outsidefiles.h).
  void openFiles(const QStringList& paths) { outside_.open(paths); }

 protected:
  void closeEvent(QCloseEvent* e) override;
  // Sees the application's quit request before Qt asks each window to close.
  bool eventFilter(QObject* watched, QEvent* e) override;
  // Local files dropped anywhere on the frame open as openFiles does.
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void buildMenu();
  void viewActivated(QMdiSubWindow* window);
  void newView(int command);
  void saveAttractor(bool saveAs);
  void saveAll();
  void selectAttractor(int n);
  void arrangeIcons();
  void about();
  // Releases the help viewer and closes every attractor; the program then ends.
  void shutDown();
  // The first half of it, also for a quit that comes from outside.
  void closeEverything();

  HWND handle_ = 0;
  HWND clientHandle_ = 0;
  QMdiArea* client_ = nullptr;
  DrawingStatus* status_ = nullptr;
  std::vector<QMenu*> popups_;
  std::map<int, QAction*> attractorEntries_;
  std::vector<QAction*> windowList_;
  QPointer<ViewWindow> activeView_;  // the view last activated
  OutsideFiles outside_;
  bool documentsHidden_ = false;
  bool shutDown_ = false;
  bool closedEverything_ = false;
};

// Loads the picture-button library (beside the program first, then by the
// normal search) and calls its INITBUTTONS. Without it: the "No Library" box,
// and the program runs on without the justify dialogs. True when loaded.
bool LoadButtonLibrary(const QString& programDir);
