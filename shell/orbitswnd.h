// The periodic orbits of a bifurcation view ("NAME: Periodic Orbits of VIEW"): a
// tool window beside the frame that lists the special points of the view's
// orbits followed through its constant range (kind, constant, period, the
// multiplier at issue), while the view shows the orbits over its picture as
// render --overlay-orbits draws them (engine/orbitoverlay.h, platform/orbitpaint.h).
//
// The continuation runs on a thread of the window's own from copies of the
// attractor and the view; the result comes back to the GUI thread by a queued
// call, so the frame never waits; the overlay grows as branches are traced. When
// something the overlay depends on has changed (a constant, the formulas, the
// start point, the constant range) the view stops showing it at its next paint,
// and the window, which follows the model four times a second, has the orbits
// followed again; the vertical range and the view's size only place it anew.
//
// Clicking a special point centres the view's constant range on it, a quarter as
// wide: a step like the mouse's zoom (Zoom Back returns, the command dialog
// shows it, the view draws again at once), after which the list follows the new
// range. Closing the window stops the thread and takes the overlay away; it
// closes with its view.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/orbitoverlay.h"
#include "model/wglobal.h"

class QLabel;
class QPainter;
class QTableWidget;
class ViewWindow;

class OrbitsWindow : public QWidget {
  Q_OBJECT

 public:
  // How much a click on a special point narrows the constant range.
  static constexpr double kPointZoom = 0.25;

  // The orbits window of view: the one it has, or a new one that starts at once.
  // Null for a view that is no bifurcation view.
  static OrbitsWindow* Open(ViewWindow* view);
  // The orbits window view has open, or null.
  static OrbitsWindow* Of(const ViewWindow* view);
  ~OrbitsWindow() override;

  HWND viewHandle() const { return view_; }
  // The orbits are being followed on the thread.
  bool computing() const { return computing_; }
  // The special points listed, row by row (by their constant).
  const std::vector<SpecialPoint>& specials() const { return specials_; }
  const OrbitOverlay& overlay() const { return result_.overlay; }
  QTableWidget* table() const { return table_; }
  // What the window says above the list: progress, the count, or a problem.
  QString status() const;

  // A click on row r (or Enter on it): the view's constant range centred on its point.
  void choose(int r);
  // Follows the model: the title, a new computation when the overlay's inputs moved.
  void follow();
  // Paints the overlay on the view: target (the painter's units) shows the device
  // pixels `device` of a picture of deviceSize, scale device pixels per unit.
  void paintOver(QPainter& painter, const QRectF& target, const QRect& device,
                 const QSize& deviceSize, qreal scale);
  // Paints the overlay onto a copy of the view's picture (Save Picture).
  void paintOnto(QImage& picture);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  explicit OrbitsWindow(ViewWindow* view);
  void placeBeside(const ViewWindow* view);
  void start();
  void stopThread();
  void finished(uint64_t serial, const std::shared_ptr<OverlayResult>& r);
  // Takes the overlay as it has grown on the thread, the latest only.
  void takeGrown();
  void showList();
  void say(const QString& text);
  // Whether the overlay still shows what the view would have it show now.
  bool current();

  HWND view_ = 0;
  QLabel* status_ = nullptr;
  QTableWidget* table_ = nullptr;
  QTimer follow_;
  std::vector<uint8_t> key_;  // the inputs of the overlay computed or computing
  uint64_t generation_ = 0;   // the model's change count when key_ was last checked
  uint64_t serial_ = 0;       // of the computation the window waits for
  bool computing_ = false;
  bool closed_ = false;
  OverlayResult result_;
  std::vector<SpecialPoint> specials_;
  // The overlay as last painted, in device pixels, and the frame it was placed in.
  QImage picture_;
  OverlayFrame pictureFrame_{};
  bool pictureValid_ = false;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  // The overlay so far, left by the thread for the GUI's next look.
  struct Grown {
    uint64_t serial;
    OrbitOverlay overlay;
    std::vector<SpecialPoint> specials;
    size_t branches;
  };
  std::mutex grownMutex_;
  std::unique_ptr<Grown> grown_;
  bool grownPosted_ = false;  // a look is on its way
};
