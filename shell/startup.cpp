#include "shell/startup.h"

#include <QApplication>
#include <QScreen>
#include <cfenv>
#include <memory>

#include "model/frontend.h"
#include "model/lifecycle.h"
#include "shell/qtfrontend.h"
#include "shell/resources.h"
#include "shell/tarvol.h"

int TarvolMain(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tarvol");
  QApplication::setApplicationVersion(TARVOL_VERSION);
  QApplication::setWindowIcon(TarvolIcon());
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
  const int status = app.exec();
  frame.reset();  // closes what is still open while the front end is in place
  SetFrontend(nullptr);
  return status;
}
