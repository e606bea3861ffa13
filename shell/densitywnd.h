// The density window of a view: an MDI child of its own (not one of the
// attractor's view slots) that counts the view's density live on the density
// engine's workers and shows it through a colour map, about ten times a second.
//
// Its tool bar sets the colour map, gamma, exposure and supersampling, the splat,
// the colour by and (3D views) the shade by depth or light and the stereo
// pictures (two runs, one an eye, counted side by side), pauses and
// resumes, shows the steps counted and saves the picture. The counts start again
// when the view's region, 3D context, axes, formulas, constants or start points
// change, and when the supersampling does. A new size of the window keeps them:
// the picture is shown scaled to the window, its aspect kept, until the user
// chooses "Restart at this size" (or the view changes). It closes with its view,
// and so with its attractor.
//
// The frame never waits for it: the workers count on their own threads; a new
// run's engine is started (its cells allocated) and each picture made (summing the
// workers' cells, tone mapping) on pool threads and handed back by queued signals.
#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "model/wglobal.h"
#include "shell/statusbar.h"
#include "engine/density.h"
#include "engine/shade.h"
#include "engine/tonescale.h"

class QAction;
class QActionGroup;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QToolBar;
class QWidgetAction;
class QMdiSubWindow;
class ViewWindow;

class JobThread;
class DensityWindow : public QWidget, public ProgressSource {
  Q_OBJECT

 public:
  // The density window of view, in the view's document area: the one it has, or a
  // new one, made the active document window. Null when the view is in none.
  static DensityWindow* Open(ViewWindow* view);
  // The density window view has open, or null.
  static DensityWindow* Of(const ViewWindow* view);
  ~DensityWindow() override;

  HWND viewHandle() const { return view_; }
  QMdiSubWindow* subWindow() const;
  // The picture as last shown, and the size of the counting area, both in device
  // pixels (the window's size times its device pixel ratio).
  const QImage& picture() const { return picture_; }
  QSize pictureSize() const;
  // The counting area: the picture, the wheel zooms the view about the cursor there.
  QWidget* canvas() const;
  uint64_t stepsDone() const;
  // How many times the counts have started, the first time included.
  int runs() const { return runs_; }
  // The run whose counts the picture shows (0: none yet); runs() once the current
  // run's first picture is up.
  int pictureRun() const { return pictureRun_; }
  // A new run's engine is on its way (what the window shows is the old run's).
  bool starting() const { return startingRun_; }
  // Why the view cannot be counted now (empty while it can).
  const std::string& problem() const { return problem_; }

  void setPaused(bool paused);
  bool paused() const;
  // The tool bar's settings; a picture follows at the next tick.
  void setColorMap(int index);
  void setGamma(double gamma);
  void setExposure(double exposure);
  void setSupersample(int s);
  void setSplat(int index);
  // "Colour by": the hue from the mean of a quantity of the steps
  // (engine/colorby.h). The next tick counts again with its value layer; the
  // colour map becomes the quantity's own (twilight for direction, viridis for
  // the others, the default again for density), which the user may change.
  void setColorBy(const ColorByChoice& by);
  const ColorByChoice& colorBy() const { return colorBy_; }
  // Shade (3D views, a density coloured by density): "None", "Depth", "Solid" as
  // 0, 1, 2; depth or light needs a run that keeps depths, so None <-> the others
  // counts again, Depth <-> Solid only draws again.
  void setShade(int index);
  DensityShade shade() const { return shade_; }
  // Stereo (3D views, a density coloured by density): "Off", "Anaglyph", "Pair"
  // as 0, 1, 2. Each eye's run is the view turned by half kDefaultEyeAngle, one
  // way for the left eye, the other for the right, on its own engine; the picture
  // is their red-cyan anaglyph or the two side by side (twice as wide, shown
  // scaled). Off <-> the others counts again, Anaglyph <-> Pair only draws again.
  // While it is on, "Colour by" is not offered, and the other way round.
  void setStereo(int index);
  DensityStereo stereo() const { return stereo_; }
  // Save PNG: the picture through the save dialog, with the axes of the region it
  // counted (2D, bifurcation) and the colour bar beside it when asked.
  void savePicture();
  // "Restart at this size": the counts start again at the window's size now.
  void restartAtThisSize();
  // The size of the run's counts, in pixels (the window's until a run starts).
  QSize countedSize() const;

  // One tick of the window's timer: follows the view (starts again when it
  // changed) and asks for a new picture when there is something new to show.
  void tick();
  // The view has just changed: follows it now rather than at the next tick (once
  // the run being started is there, when one is), and shows the new run's first
  // counts after a few milliseconds.
  void followNow();

  DrawingProgress progress() const override;
  const QWidget* drawingInstead() const override;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  DensityWindow(ViewWindow* view);
  class Canvas;
  // What a picture was made of, for its scales.
  struct Made {
    ToneExtent extent;
    ToneSettings tone;
    CountScale counts;
    uint16_t type = 0;
    double xLo = 0, xHi = 1, yLo = 0, yHi = 1;  // the job's mapping
    // A colour-by picture's quantity and its mean at the map's two ends.
    ColorBy hue = ColorBy::kDensity;
    std::string quantity;
    double hueLo = 0, hueHi = 0;
    DensityStereo stereo = DensityStereo::kOff;
  };
  struct Frame {
    QImage image;
    int run = 0;
    Made made;
  };

  QWidget* buildToolBar();
  // The "Colour by" menu: the quantities and the letters of the view's system.
  void fillColorByMenu();
  void followTitle(const ViewWindow& view);
  // A job of the view as it stands, for the counting area's size; false with
  // problem_ set when it cannot be made.
  // rightEye: the right eye's job of a stereo run (else the left eye's, or the
  // plain run's).
  bool makeJob(const ViewWindow& view, QSize size, DensityJob& job, bool rightEye = false);
  // Whether the runs are a stereo pair's: asked for, a 3D view, coloured by density.
  bool stereoRun(const ViewWindow& view) const;
  void followSize();  // the tool bar's restart offered while the sizes differ
  // Supersampling on the first row where it fits, else at the second's start.
  void placeSupersampling();
  // Whether the view may have changed since the last job was made of it: the
  // model's change signal moved, or the window's size or supersampling did.
  bool mayHaveChanged() const;
  void markLooked();
  // right: the right eye's job of a stereo run, else null.
  void restart(const DensityJob& job, const DensityJob* right);
  // A run started (ok) or refused for want of memory for its cells; freshRight:
  // the right eye's engine of a stereo run.
  void started(std::shared_ptr<DensityEngine> fresh, std::shared_ptr<DensityEngine> freshRight,
               const DensityJob& job, bool ok);
  void requestPicture();
  void pictureReady(Frame frame);
  void showSteps();
  void stop();
  // A run the system gave no worker thread: counted here, a slice a timer event.
  void countHere();

  HWND view_ = 0;
  Canvas* canvas_ = nullptr;
  QComboBox* colorMaps_ = nullptr;
  QDoubleSpinBox* gamma_ = nullptr;
  QDoubleSpinBox* exposure_ = nullptr;
  QComboBox* supersampleBox_ = nullptr;
  QAction* pause_ = nullptr;
  QToolBar* firstBar_ = nullptr;
  QToolBar* secondBar_ = nullptr;
  QWidgetAction* supersampling_ = nullptr;
  QAction* restartHere_ = nullptr;
  bool restartAsked_ = false;
  QWidget* bars_ = nullptr;  // the tool bar's rows
  QLabel* steps_ = nullptr;

  std::shared_ptr<DensityEngine> engine_;  // shared with a picture in the making
  // A stereo run's right eye (engine_ is the left's); null otherwise.
  std::shared_ptr<DensityEngine> rightEye_;
  std::shared_ptr<std::vector<uint64_t>> counts_;  // its buffer, one picture at a time
  ToneSettings tone_;
  int supersample_ = 1;
  DensitySplat splat_ = DensitySplat::kDefault;
  DensitySplat checkedSplat_ = DensitySplat::kDefault;
  QMenu* colorByMenu_ = nullptr;
  QActionGroup* colorByGroup_ = nullptr;
  ColorByChoice colorBy_, checkedColorBy_;
  DensityShade shade_ = DensityShade::kNone;
  bool checkedDepth_ = false;
  QAction* shadeAction_ = nullptr;  // enabled for 3D views only
  DensityStereo stereo_ = DensityStereo::kOff;
  bool checkedStereo_ = false;
  QMenu* stereoMenu_ = nullptr;
  QAction* stereoAction_ = nullptr;  // 3D views coloured by density only
  QAction* colorByAction_ = nullptr;  // not while stereo is on
  std::shared_ptr<std::vector<int64_t>> values_;  // a colour-by picture's sums, as counts_
  int runs_ = 0;
  int pictureRun_ = 0;
  bool toneChanged_ = false;
  bool shownFinal_ = false;  // the picture shows the end of a finished or paused run
  std::string problem_;
  // The job whose cells could not be had, while the view asks for the same work.
  std::unique_ptr<DensityJob> refused_;
  std::string refusal_;  // what the status bar says of it
  QImage picture_;
  Made made_;  // of picture_
  QTimer timer_;
  QTimer here_;  // the slices of a run without a worker thread
  bool makingPicture_ = false;  // until its picture is handed over
  // A new engine being started (its cells allocated) off the frame's thread.
  bool startingRun_ = false;  // until the new engine is handed over
  // The thread of the window's own that starts and stops runs and makes the
  // pictures, so the frame never waits for them; the frame does it when the
  // system gives no thread.
  std::unique_ptr<JobThread> helper_;
  bool followPending_ = false;  // followNow came while a run was starting
  // What the last job made of the view was made at (checked_ false: none yet).
  bool checked_ = false;
  uint64_t checkedGeneration_ = 0;
  QSize checkedSize_;
  int checkedSupersample_ = 0;
  bool closed_ = false;
};
