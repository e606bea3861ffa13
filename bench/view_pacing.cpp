// Real view windows offscreen, driven by their 1 ms timers: how long a run takes
// in the window against the same run's ticks one after the other on a picture of
// the same size (what tarvol-cli render does, on one thread), and how late the
// event loop gets to other events meanwhile: a 25 ms repeating timer (a held
// justify button) and a chain of posted events (input, menus, dialogs). The
// pictures of both ways are compared. Built with -DTARVOL_BENCH=ON.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "model/extern.h"
#include "model/lifecycle.h"
#include "platform/imagedc.h"
#include "platform/messagebox.h"
#include "shell/qtfrontend.h"
#include "shell/tarvol.h"
#include "shell/viewwnd.h"
#include "tests/support/attractor_builder.h"
#include "view/drawing.h"

namespace {

// The worst lateness of other events while the views draw, in ms.
struct Delays {
  double timer = 0, posted = 0;
};

// Runs the views to their end, all at once; the wall time in ms.
double Run(const std::vector<ViewWindow*>& views, Delays& delays) {
  QElapsedTimer clock;
  clock.start();
  for (ViewWindow* v : views) v->drawStart();
  // A held button's repeat: how late each of its ticks comes.
  QTimer repeat;
  repeat.setTimerType(Qt::PreciseTimer);
  qint64 due = 25'000'000;
  QObject::connect(&repeat, &QTimer::timeout, [&] {
    delays.timer = std::max(delays.timer, double(clock.nsecsElapsed() - due) / 1e6);
    due = clock.nsecsElapsed() + 25'000'000;
  });
  repeat.start(25);
  // A posted event as soon as the last one came: how long each waits.
  qint64 posted = 0;
  bool running = true;
  std::function<void()> post = [&] {
    posted = clock.nsecsElapsed();
    QTimer::singleShot(0, [&] {
      delays.posted = std::max(delays.posted, double(clock.nsecsElapsed() - posted) / 1e6);
      if (running) post();
    });
  };
  post();
  auto drawing = [&] {
    return std::any_of(views.begin(), views.end(), [](ViewWindow* v) { return v->timerRunning(); });
  };
  while (drawing()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  running = false;
  const double ms = double(clock.nsecsElapsed()) / 1e6;
  QCoreApplication::processEvents();
  return ms;
}

// The same run's ticks one after the other on a picture of the view's size, each
// on a fresh DC, as tarvol-cli render draws it; the wall time in ms.
double Headless(ViewWindow* view, QImage& image) {
  ViewState& v = view->state();
  image = QImage(view->image().size(), QImage::Format_RGB32);
  QElapsedTimer clock;
  clock.start();
  {
    ImageDC dc(image);
    if (!StartRun(v, dc)) return 0;
  }
  for (;;) {
    ImageDC dc(image);
    if (DrawTick(v, dc)) break;
  }
  StopRun(v);
  return double(clock.nsecsElapsed()) / 1e6;
}

ViewWindow* Open(FrameWindow& frame, uint16_t type) {
  frame.command(kCmdVisualize + type);
  return frame.activeView();
}

void Region(ViewWindow* view, double x0, double x1, double y0, double y1) {
  representation& r = Attractor[view->state().wAttr].repr[view->state().wWin];
  r.dConMin = x0;
  r.dConMax = x1;
  r.dVarMin = y0;
  r.dVarMax = y1;
}

// One view: in the window, then headless; the ratio and whether the pictures agree.
void Compare(const char* name, ViewWindow* view) {
  Delays d;
  const double window = Run({view}, d);
  const QImage shown = view->image();
  QImage alone;
  const double headless = Headless(view, alone);
  std::printf("  %-40s window %8.1f ms, ticks in a row %8.1f ms  %5.2fx  (worst delay: "
              "timer %.1f ms, posted %.1f ms)%s\n",
              name, window, headless, window / headless, d.timer, d.posted,
              shown == alone ? "" : "  PICTURES DIFFER");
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

  std::printf("view pacing (real views offscreen, 1 ms timer, 4 ms budget a pass):\n");
  BuildAttractor({"x=x*(1+k*(1-x))"}, {{'k', 2.5}});
  ViewWindow* bifu = Open(*frame, kViewBifurcation);
  BuildAttractor({"x=y+1-a*x^2", "y=x*b"}, {{'a', 1.4}, {'b', 0.3}});
  ViewWindow* henon = Open(*frame, kView2D);
  std::vector<ViewWindow*> clifford;
  for (int i = 0; i < 6; ++i) {
    BuildAttractor({"x=sin(a*y)+c*cos(a*x)", "y=sin(b*x)+d*cos(b*y)"},
                   {{'a', -1.4 - 0.01 * i}, {'b', 1.6}, {'c', 1.0}, {'d', 0.7}});
    clifford.push_back(Open(*frame, kView2D));
  }
  if (!bifu || !henon || std::find(clifford.begin(), clifford.end(), nullptr) != clifford.end()) {
    std::fprintf(stderr, "view_pacing: no view window\n");
    return 1;
  }
  bifu->state().dwUF = 100;
  bifu->state().dwNumPoints = 1000;
  Compare("bifurcation, columns x 1100 steps", bifu);
  henon->state().dwNumPoints = 25000;
  Compare("Henon 2D, 25 000 points", henon);
  for (ViewWindow* v : clifford) {
    Region(v, -2.5, 2.5, -2.5, 2.5);
    v->state().dwNumPoints = 2'000'000;
  }
  Compare("Clifford 2D, 2 000 000 points", clifford[0]);
  {
    Delays d;
    const double window = Run(clifford, d);
    double headless = 0;
    QImage alone;
    bool same = true;
    for (ViewWindow* v : clifford) {
      const QImage shown = v->image();
      headless += Headless(v, alone);
      same = same && shown == alone;
    }
    std::printf("  %-40s window %8.1f ms, ticks in a row %8.1f ms  %5.2fx  (worst delay: "
                "timer %.1f ms, posted %.1f ms)%s\n",
                "six Clifford views at once, 2M points each", window, headless,
                window / headless, d.timer, d.posted, same ? "" : "  PICTURES DIFFER");
  }
  frame.reset();
  SetFrontend(nullptr);
  return 0;
}
