// A view's Poincare section window: an MDI child of its own (not a view slot),
// like the density window, that draws where the view's flow crosses a plane,
// filled live. Its tool bar chooses the plane: the coordinate, its value and the
// direction of the crossings; each choice starts the points again.
//
// The crossings are computed on a thread of the window's own from copies of the
// attractor's formulas, constants, start point, step and integrator as they were
// when the plane was chosen (engine/section.h); the window's timer takes a bounded
// number of new points a tick, so the frame never waits. The points are drawn by
// the view's own mapping (its region, or its 3D context) as it was then. It closes
// with its view.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/section.h"
#include "model/context3d.h"
#include "model/wglobal.h"

class QComboBox;
class QLineEdit;
class QLabel;
class QMdiSubWindow;
class ViewWindow;

class SectionWindow : public QWidget {
  Q_OBJECT

 public:
  // The section window of view: the one it has, or a new one, made the active
  // document window. Null when the view is in no document area.
  static SectionWindow* Open(ViewWindow* view);
  static SectionWindow* Of(const ViewWindow* view);
  ~SectionWindow() override;

  HWND viewHandle() const { return view_; }
  QMdiSubWindow* subWindow() const;
  const QImage& picture() const { return picture_; }
  // Crossings drawn so far, and why there are none (a map, no start: empty when fine).
  uint64_t crossings() const { return drawn_; }
  const std::string& problem() const { return problem_; }
  // The tool bar's choices: a coordinate index, the plane's value, the direction.
  void setPlane(int coord, double value, Crossing direction);
  // One tick: takes what the thread found (a bounded number) onto the picture.
  void tick();
  // Starts afresh from the attractor and the view's region as they stand now
  // (a constant moved live, the region stepped).
  void restart();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  explicit SectionWindow(ViewWindow* view);
  void stopThread();
  void fromToolBar();

  HWND view_ = 0;
  QComboBox* coord_ = nullptr;
  QLineEdit* value_ = nullptr;
  QComboBox* direction_ = nullptr;
  QLabel* count_ = nullptr;
  QWidget* bar_ = nullptr;
  QImage picture_;
  QTimer timer_;
  std::string problem_;
  uint64_t drawn_ = 0;
  // The view as the plane was chosen: its mapping.
  ViewState mapping_{};
  representation region_{};
  three context_{};
  bool hasContext_ = false;
  FlowRecord record_;
  // The thread's findings, taken by the ticks.
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<double> found_;  // kCoords per crossing
  bool closed_ = false;
};
