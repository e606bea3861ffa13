/*
 * Keeps main's arguments so that Qt's application object can be made late, by a direct call or
 * through ImageDC's hook. StartGuiApplication has to come first; before it, NeedGuiApplication
 * does nothing.
 */
#include "tools/cli/guiapp.h"

#include <QGuiApplication>
#include <clocale>
#include <memory>

#include "platform/imagedc.h"

namespace {

// A pointer, not a copy: Qt refers to argc and argv for as long as the application object lives.
int* gArgc = nullptr;
char** gArgv = nullptr;
std::unique_ptr<QGuiApplication> gApp;

}  // namespace

void StartGuiApplication(int& argc, char** argv, bool now) {
  gArgc = &argc;
  gArgv = argv;
  ImageDC::SetBeforeFonts(NeedGuiApplication);
  if (now) NeedGuiApplication();
}

bool GuiApplicationPlanned() { return gArgc != nullptr; }

void EndGuiApplication() { gApp.reset(); }

void NeedGuiApplication() {
  if (gApp || !gArgc || QCoreApplication::instance()) return;
  gApp = std::make_unique<QGuiApplication>(*gArgc, gArgv);
  // The object sets the user's locale for everything; numbers are read and
  // written the C way.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
}

QImage NewPicture(int w, int h, QImage::Format format) {
  QImage image(w, h, format);
  if (!image.isNull() && !QCoreApplication::instance()) {
    image.setDotsPerMeterX(kPictureDotsPerMeter);
    image.setDotsPerMeterY(kPictureDotsPerMeter);
  }
  return image;
}
