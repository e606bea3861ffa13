// A real view window offscreen, driven by its 1 ms timer: how close a run comes
// to one tick per timer period. A bifurcation run of W columns takes W + 1 ticks
// (the last one ends it), a 2D run of N points ceil(N / 25) + ... ticks; the
// figure is the run's time over that many periods. Built with -DTARVOL_BENCH=ON.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>

#include "model/extern.h"
#include "model/lifecycle.h"
#include "platform/messagebox.h"
#include "shell/qtfrontend.h"
#include "shell/tarvol.h"
#include "shell/viewwnd.h"
#include "tests/support/attractor_builder.h"

namespace {


// Runs the view to its end; the wall time in ms.
double Run(ViewWindow* view) {
  QElapsedTimer clock;
  clock.start();
  view->drawStart();
  while (view->timerRunning()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return double(clock.nsecsElapsed()) / 1e6;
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
  frame->resize(1000, 700);
  frame->show();
  QCoreApplication::processEvents();

  BuildAttractor({"x=x*(1+k*(1-x))"}, {{'k', 2.5}});
  frame->command(kCmdVisualize + kViewBifurcation);
  ViewWindow* bifu = frame->activeView();
  BuildAttractor({"x=y+1-a*x^2", "y=x*b"}, {{'a', 1.4}, {'b', 0.3}});
  frame->command(kCmdVisualize + kView2D);
  ViewWindow* view2d = frame->activeView();
  if (!bifu || !view2d) {
    std::fprintf(stderr, "view_pacing: no view window\n");
    return 1;
  }
  std::printf("view pacing (a real view offscreen, 1 ms timer):\n");
  {
    ViewState& v = bifu->state();
    v.dwUF = 100;
    v.dwNumPoints = 1000;
    const unsigned ticks = v.widthpix + 1u;
    const double ms = Run(bifu);
    std::printf("  bifurcation, %u columns x 1100 steps: %8.1f ms for %u periods  %5.2fx\n",
                unsigned(v.widthpix), ms, ticks, ms / ticks);
  }
  {
    ViewState& v = view2d->state();
    v.dwNumPoints = 25000;
    const unsigned ticks = (v.dwNumPoints + 24) / 25;
    const double ms = Run(view2d);
    std::printf("  2D, %u points:                     %8.1f ms for %u periods  %5.2fx\n",
                unsigned(v.dwNumPoints), ms, ticks, ms / ticks);
  }
  frame.reset();
  SetFrontend(nullptr);
  return 0;
}
