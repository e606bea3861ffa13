/*
 * Produces the image to be saved for a view: a copy of the window's picture when the size matches,
 * otherwise a fresh run of the view at the chosen size. The caller's overlay is drawn next, then
 * the axis margin if asked for. The fresh run works on the shared attractor, so it is refused
 * unless that attractor is idle.
 */
#include "shell/viewpicture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <algorithm>
#include <memory>
#include <string>

#include "engine/wholerun.h"
#include "model/extern.h"
#include "platform/imagedc.h"
#include "platform/messagebox.h"
#include "platform/picturedecor.h"
#include "view/3d.h"
#include "view/ticks.h"

QImage DrawViewAgain(QWidget* owner, const ViewState& v, QSize size) {
  if (v.wAttr >= kMaxAttractors || v.wWin >= kMaxViews) return {};
  attraktor& a = Attractor[v.wAttr];
  if (a.bStatus != kIdle) {
    MessageBox(owner, "The attractor is drawing: stop it to draw the picture at another size.",
               "Information", MB_OK | MB_ICONINFORMATION);
    return {};
  }
  QImage image(size, QImage::Format_RGB32);
  if (image.isNull()) {
    const std::string text = "Not enough memory for a picture of " + std::to_string(size.width()) +
                             " x " + std::to_string(size.height()) + " pixels.";
    MessageBox(owner, text.c_str(), "Error", MB_OK);
    return {};
  }
  // Only this copy takes the new size; the window's own state keeps its pixel counts.
  ViewState again = v;
  again.widthpix = uint16_t(size.width());
  again.heightpix = uint16_t(size.height());
  // A 3D view's context counts pixels: zoomed with the picture, then put back.
  const LPTHREE context = v.wType == kView3D ? a.repr[v.wWin].lpThree : nullptr;
  // The context belongs to the attractor, not to the copied state, so its value is kept before the
  // zoom. The smaller ratio wins: 400 x 300 redrawn at 800 x 900 zooms by min(2, 3) = 2.
  const three before = context ? *context : three{};
  if (context)
    ZOOM(context, std::min(double(size.width()) / std::max<int>(v.widthpix, 1),
                           double(size.height()) / std::max<int>(v.heightpix, 1)));

  QProgressDialog box(QStringLiteral("Drawing the picture at %1 x %2 pixels...")
                          .arg(size.width())
                          .arg(size.height()),
                      QStringLiteral("Cancel"), 0, 1000, owner);
  box.setWindowTitle(QStringLiteral("Save Picture"));
  // Nothing else may change the model meanwhile: the box takes every input.
  box.setWindowModality(Qt::ApplicationModal);
  box.setMinimumDuration(300);
  box.setValue(0);
  QElapsedTimer since;
  since.start();
  const RunEnd end = RunWholeView(
      again, [&] { return std::make_unique<ImageDC>(image); }, 0,
      [&](uint64_t done, uint64_t total) {
        // The events about 30 times a second, not at every tick of a Lines run.
        if (since.elapsed() < 30) return false;
        since.restart();
        // 300 of 1200 gives 250 on the box's scale of 1000; a total of 0 shows 0 instead of
        // dividing by it.
        box.setValue(total ? int(std::min<uint64_t>(1000, done * 1000 / total)) : 0);
        QCoreApplication::processEvents();
        return box.wasCanceled();
      });
  // Done ahead of the returns below, so a cancelled or unstarted run also leaves the context as it
  // was.
  if (context) *context = before;
  box.reset();
  if (end == RunEnd::kInterrupted) return {};
  if (end == RunEnd::kNotStarted) {
    MessageBox(owner, "The view could not start.", "Error", MB_OK);
    return {};
  }
  return image;
}

QImage ViewPicture(QWidget* owner, const ViewState& v, const QImage& shown, const PictureChoice& c,
                   const std::function<void(QImage&)>& over) {
  // An equal size needs no run, so it works even while the attractor draws; the copy keeps the
  // overlay off the window's image.
  QImage picture = c.size == shown.size() ? shown.copy() : DrawViewAgain(owner, v, c.size);
  if (picture.isNull()) return picture;
  if (over) over(picture);
  if (!c.axes) return picture;
  Decoration d;
  AxisTicks across, down;
  if (ViewAxisTicks(v, uint16_t(picture.width()), uint16_t(picture.height()), across, down)) {
    d.across = across;
    d.down = down;
  }
  const Decorated out = Decorate(picture, d);
  if (out.image.isNull()) MessageBox(owner, "Not enough memory for the picture's margin.", "Error", MB_OK);
  return out.image;
}
