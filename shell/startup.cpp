#include "shell/startup.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cfenv>
#include <memory>
#include <optional>

#include "model/frontend.h"
#include "model/lifecycle.h"
#include "shell/commandline.h"
#include "shell/qtfrontend.h"
#include "platform/processsetup.h"
#include "platform/unthreadedpaint.h"
#include "shell/resources.h"
#include "shell/tarvol.h"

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
  // Once the loop runs, so that their boxes show over the frame.
  FrameWindow* shown = frame.get();
  if (!files.isEmpty()) QTimer::singleShot(0, shown, [shown, files] { shown->openFiles(files); });
  const int status = app.exec();
  frame.reset();  // closes what is still open while the front end is in place
  SetFrontend(nullptr);
  return status;
}
