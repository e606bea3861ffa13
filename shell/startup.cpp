#include "shell/startup.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <cfenv>
#include <memory>
#include <optional>
#include <utility>

#include "model/frontend.h"
#include "model/lifecycle.h"
#include "shell/commandline.h"
#include "shell/qtfrontend.h"
#include "platform/processsetup.h"
#include "platform/unthreadedpaint.h"
#include "shell/resources.h"
#include "shell/tarvol.h"

namespace {

// Calls then once window is exposed, from the event loop.
class ExposeWatch : public QObject {
 public:
  ExposeWatch(QWindow* window, std::function<void()> then)
      : QObject(window), window_(window), then_(std::move(then)) {
    window->installEventFilter(this);
    if (window->isExposed()) fire();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == window_ && e->type() == QEvent::Expose && window_->isExposed()) fire();
    return false;
  }

 private:
  void fire() {
    window_->removeEventFilter(this);
    QTimer::singleShot(0, window_, std::move(then_));
    deleteLater();
  }
  QWindow* window_;
  std::function<void()> then_;
};

void WhenExposed(QWidget* w, std::function<void()> then) {
  QWindow* window = w->windowHandle();
  if (!window) return QTimer::singleShot(0, w, std::move(then));
  new ExposeWatch(window, std::move(then));
}

}  // namespace

int TarvolMain(int argc, char** argv) {
  UseInterpretedRegularExpressions();
  QCoreApplication::setApplicationName("Tarvol");
  QCoreApplication::setApplicationVersion(TARVOL_VERSION);
  if (const std::optional<int> status = AnswerWithoutWindows(argc, argv)) return *status;
  QApplication app(argc, argv);
  // Under a limit on threads Qt's painting must not wait for one never given.
  KeepPaintingThreads();
  std::optional<int> usage;
  const QStringList files = FileArguments(QCoreApplication::arguments(), usage);
  if (usage) return *usage;
  QApplication::setWindowIcon(TarvolIcon());
  // Names the desktop entry, whose icon a Wayland desktop shows for the windows.
  QGuiApplication::setDesktopFileName(QStringLiteral("tarvol"));
  // The eight orbit pens are the palette itself: the DC selects pens by colour.
  LoadButtonLibrary(QCoreApplication::applicationDirPath());
  auto frame = std::make_unique<FrameWindow>();
  QtFrontend ui(*frame);
  SetFrontend(&ui);
  // Filling the screen first also serves a display without a window manager.
  frame->setGeometry(frame->screen()->availableGeometry());
  frame->showMaximized();
  // Computations give infinities and NaN, never a trap.
  fedisableexcept(FE_ALL_EXCEPT);
  InitAlleFormeln();
  // Once the loop runs and the frame is on the screen as the window manager framed
  // it: their boxes show over the frame, and their views get the size of the next
  // ones (sized before, they took the frame's height before its title bar).
  FrameWindow* shown = frame.get();
  if (!files.isEmpty()) WhenExposed(shown, [shown, files] { shown->openFiles(files); });
  const int status = app.exec();
  frame.reset();  // closes what is still open while the front end is in place
  SetFrontend(nullptr);
  return status;
}
