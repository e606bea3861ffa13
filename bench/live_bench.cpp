// A constant dragged on its slider, in the real windows offscreen: a Clifford view
// of 640 x 480 with its density window, the constants window's slider moved every
// 16 ms as a hand would. Measured, each against a baseline of the same run:
//   - the frame's event delay while dragging (a chain of posted events, as in
//     view_pacing), against the same chain with the frame idle;
//   - the first picture after a change: from the slider's move to the density
//     window showing the new run's counts, against a bare density engine of the
//     same job started, snapshotted and tone-mapped on this thread;
//   - 1e8 steps counted after the release, against the bare engine counting them.
// Built with -DTARVOL_BENCH=ON; scripts/bench runs it.
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/colormap.h"
#include "engine/density.h"
#include "model/extern.h"
#include "model/lifecycle.h"
#include "platform/messagebox.h"
#include "shell/constantswnd.h"
#include "shell/densitywnd.h"
#include "shell/qtfrontend.h"
#include "shell/tarvol.h"
#include "shell/viewwnd.h"
#include "tests/support/attractor_builder.h"

namespace {

constexpr uint64_t kSteps = 100'000'000;

double Ms(const QElapsedTimer& c) { return double(c.nsecsElapsed()) / 1e6; }

// Runs the event loop until done() or ms have passed; false on the time.
bool Until(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// The worst wait of a posted event while `during` runs the event loop.
double PostedDelay(const std::function<void()>& during) {
  QElapsedTimer clock;
  clock.start();
  double worst = 0;
  qint64 posted = 0;
  bool running = true;
  std::function<void()> post = [&] {
    posted = clock.nsecsElapsed();
    QTimer::singleShot(0, [&] {
      worst = std::max(worst, double(clock.nsecsElapsed() - posted) / 1e6);
      if (running) post();
    });
  };
  post();
  during();
  running = false;
  QCoreApplication::processEvents();
  return worst;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ResetModel();
  SetMessageBoxHook([](const char*, const char*, unsigned) { return IDOK; });
  auto frame = std::make_unique<FrameWindow>();
  QtFrontend ui(*frame);
  SetFrontend(&ui);
  frame->resize(1400, 1000);
  frame->show();
  QCoreApplication::processEvents();

  BuildAttractor({"x=sin(a*y)+c*cos(a*x)", "y=sin(b*x)+d*cos(b*y)"},
                 {{'a', -1.4}, {'b', 1.6}, {'c', 1.0}, {'d', 0.7}});
  frame->command(kCmdVisualize + kView2D);
  ViewWindow* view = frame->activeView();
  if (!view) return std::fprintf(stderr, "live_bench: no view\n"), 1;
  QMdiSubWindow* sub = view->subWindow();
  sub->resize(sub->size() + QSize(640, 480) - view->size());
  QCoreApplication::processEvents();
  representation& r = Attractor[0].repr[0];
  r.dConMin = r.dVarMin = -2.5;
  r.dConMax = r.dVarMax = 2.5;
  view->state().dwNumPoints = 200000;
  DensityWindow* density = DensityWindow::Open(view);
  ConstantsWindow* constants = ConstantsWindow::Open(view);
  if (!density || !constants) return std::fprintf(stderr, "live_bench: no windows\n"), 1;
  Until([&] { return density->pictureRun() == density->runs() && density->runs() > 0; });
  QSlider* slider = constants->slider(0);
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  std::printf("live exploring (Clifford 2D %dx%d, density %dx%d, %u cores):\n", view->width(),
              view->height(), density->pictureSize().width(), density->pictureSize().height(), cores);

  // The baseline of the delay: the same chain, the frame doing nothing else.
  const double idle = PostedDelay([] {
    QElapsedTimer c;
    c.start();
    while (c.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  });

  // A drag of 2 s, a move every 16 ms.
  std::vector<double> moveMs;
  const double dragging = PostedDelay([&] {
    slider->setSliderDown(true);
    QTimer moves;
    moves.setTimerType(Qt::PreciseTimer);
    int left = 125;
    QObject::connect(&moves, &QTimer::timeout, [&] {
      QElapsedTimer c;
      c.start();
      slider->setValue(slider->value() + 1);
      moveMs.push_back(Ms(c));
      if (--left == 0) moves.stop();
    });
    moves.start(16);
    Until([&] { return left == 0; });
  });

  // Release, then the steps of the final value.
  QElapsedTimer release;
  release.start();
  slider->setSliderDown(false);
  const bool counted = Until([&] { return !density->starting() && density->stepsDone() >= kSteps; });
  const double countMs = Ms(release);

  // First pictures of single changes, the slider at rest in between.
  std::vector<double> firstMs;
  for (int i = 0; i < 10; ++i) {
    Until([&] { return density->stepsDone() > 5'000'000; });
    QElapsedTimer c;
    c.start();
    slider->setValue(slider->value() + 3);
    const int run = density->runs();
    Until([&] { return density->pictureRun() == run; });
    firstMs.push_back(Ms(c));
  }

  // The baselines: a bare engine of the window's job, on this thread's watch.
  DensityJob job;
  std::string why;
  DensitySettings s;
  s.width = uint16_t(density->pictureSize().width());
  s.height = uint16_t(density->pictureSize().height());
  s.steps = 0;
  s.threads = cores - 1;
  view->drawStop();
  density->setPaused(true);  // its workers would share the cores with the baseline's
  if (!MakeDensityJob(view->state(), s, job, why)) return std::fprintf(stderr, "%s\n", why.c_str()), 1;
  std::vector<double> bareFirst;
  double bareCount = 0;
  for (int i = 0; i < 5; ++i) {
    DensityEngine engine;
    QElapsedTimer c;
    c.start();
    engine.Start(job);
    std::vector<uint64_t> counts;
    std::vector<uint32_t> pixels(size_t(s.width) * s.height);
    ToneSettings tone;
    engine.Snapshot(counts);
    ToneMap(counts.data(), s.width, s.height, 1, tone, pixels.data(), s.width);
    bareFirst.push_back(Ms(c));
    if (i == 0) {
      while (engine.StepsDone() < kSteps) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      bareCount = Ms(c);
    }
    engine.Stop();
  }

  std::printf("  event delay while dragging   worst %6.1f ms, idle frame %5.1f ms  %5.2fx"
              "  (a move's handler: median %.1f ms, worst %.1f ms)\n",
              dragging, idle, dragging / std::max(idle, 0.01), Median(moveMs),
              *std::max_element(moveMs.begin(), moveMs.end()));
  std::printf("  first picture after a change median %5.1f ms, bare engine %5.1f ms  %5.2fx\n",
              Median(firstMs), Median(bareFirst), Median(firstMs) / Median(bareFirst));
  std::printf("  1e8 steps after the release  %8.1f ms, bare engine %6.1f ms  %5.2fx%s\n", countMs,
              bareCount, countMs / bareCount, counted ? "" : "  (NOT REACHED)");
  frame.reset();
  SetFrontend(nullptr);
  return 0;
}
