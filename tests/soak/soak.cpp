// The soak: the real program (frame, view windows, dialogs, the Qt front end) run
// offscreen for a given time with ten attractors of five views each, drawing and
// restarting as they end, while a driver opens and closes dialogs and views, zooms,
// resizes, opens and closes density windows, saves and loads at random (a fixed
// seed, printed). It measures every view tick, the resident memory, views and
// density windows that stop making progress, and checks that every saved file
// loads again to the tables it was saved from. scripts/soak --pids N runs it under
// a limit of N tasks (threads) for the process, where a frame that waited on a
// thread never given would stop the run (the script's time-out then says so).
//
// Usage: tarvol_soak [--ticks-unjudged] [MINUTES, default 10] [SEED]
// Exit status 0 when every figure is within bounds: no tick over 50 ms, memory
// growth after the first minute (the slope of a line fitted to samples taken every
// 5 s) under 2 MB per minute (not judged under ASan), no
// view stuck, every saved file loaded back equal. A sanitizer report ends the run by
// itself. --ticks-unjudged reports the tick times without judging them: the short
// run in every test run, where a loaded machine or a sanitizer sets the pace.
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTimer>

#include "model/extern.h"
#include "model/files.h"
#include "model/lifecycle.h"
#include "platform/messagebox.h"
#include "platform/unthreadedpaint.h"
#include "shell/densitywnd.h"
#include "shell/qtfrontend.h"
#include "shell/resources.h"
#include "shell/tarvol.h"
#include "shell/viewwnd.h"
#include "view/3d.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define TARVOL_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVOL_SOAK_ASAN 1
#endif
#endif
#ifdef TARVOL_SOAK_ASAN
// ASan's allocator keeps the freed memory of every size class it has used, so its
// resident size says little of the program's: growth is reported, not judged.
constexpr bool kJudgeMemory = false;
#else
constexpr bool kJudgeMemory = true;
#endif

constexpr double kTickLimitMs = 50.0;
constexpr double kGrowthLimitMbPerMinute = 2.0;
constexpr qint64 kStuckMs = 3000;

// Times every timer event a view window gets: one tick of its run.
class SoakApp : public QApplication {
 public:
  using QApplication::QApplication;
  double maxTickMs = 0;
  long ticks = 0, slowTicks = 0;

  bool notify(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Timer || !qobject_cast<ViewWindow*>(o))
      return QApplication::notify(o, e);
    QElapsedTimer t;
    t.start();
    const bool r = QApplication::notify(o, e);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    ++ticks;
    if (ms > maxTickMs) maxTickMs = ms;
    if (ms > kTickLimitMs) ++slowTicks;
    return r;
  }
};

double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Recipe {
  std::vector<const char*> formulas;
  std::vector<std::pair<char, double>> constants;
  std::vector<double> start;
};

const Recipe kRecipes[] = {
    {{"x=y+1-a*x^2", "y=x*b"}, {{'a', 1.4}, {'b', 0.3}}, {0.1, 0.1}},
    {{"x=x*(1+k*(1-x))"}, {{'k', 2.5}}, {0.1}},
    {{"x'=10*(y-x)", "y'=x*(r-z)-y", "z'=x*y-c*z"}, {{'r', 28}, {'c', 2.6667}}, {1, 1, 1}},
    {{"x'=-y-z", "y'=x+a*y", "z'=b+z*(x-c)"}, {{'a', 0.2}, {'b', 0.2}, {'c', 5.7}}, {1, 1, 0}},
    {{"x=sin(a*y)-cos(b*x)", "y=sin(c*x)-cos(d*y)"},
     {{'a', 1.4}, {'b', -2.3}, {'c', 2.4}, {'d', -2.1}}, {0.1, 0.1}},
    {{"x=x^2-y^2+a*x+b*y", "y=2*x*y+c*x+d*y"},
     {{'a', 0.9}, {'b', -0.6013}, {'c', 2.0}, {'d', 0.5}}, {-0.72, -0.64}},
    {{"x=1-y+pow(x*x,0.5)", "y=x+0*k"}, {{'k', 1}}, {-0.1, 0.0}},
    {{"x=a*x*(1-x)-0.05*(y+0.35)*(1-2*z)", "y=0.1*((y+0.35)*(1+2*z)-1)*(1-1.9*x)",
      "z=3.78*z*(1-z)+b*y"},
     {{'a', 3.7}, {'b', 0.2}}, {0.1, 0.1, 0.1}},
    {{"a=b", "b=c", "c=d", "d=e", "e=f", "f=g", "g=h", "h=i", "i=j", "j=a*k+ln(exp(b))-tan(c)/9"},
     {{'k', 0.5}}, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}},
    {{"x'=y", "y'=x-x^3-d*y+g*cos(z)", "z'=w+0*z"}, {{'d', 0.25}, {'g', 0.3}, {'w', 1}},
     {0.1, 0, 0}},
};

// What a saved file must load back to: the attractor's fields and its views' settings.
struct Snapshot {
  std::string path;
  std::vector<std::string> formulas;
  uint16_t wDimension = 0, wNumStart = 0, wActStart = 0;
  std::vector<uint8_t> list, starts, name;
  struct View {
    uint16_t wType, wCoor1, wCoor2, wCoor3, wCon, wMode;
    uint32_t dwUF, dwNumPoints;
    double region[4];
    std::vector<uint8_t> three;
  };
  std::vector<View> views;

  bool operator==(const Snapshot& o) const {
    if (formulas != o.formulas || wDimension != o.wDimension || wNumStart != o.wNumStart ||
        wActStart != o.wActStart || list != o.list || starts != o.starts || name != o.name ||
        views.size() != o.views.size())
      return false;
    for (size_t i = 0; i < views.size(); ++i) {
      const View &a = views[i], &b = o.views[i];
      if (a.wType != b.wType || a.wCoor1 != b.wCoor1 || a.wCoor2 != b.wCoor2 ||
          a.wCoor3 != b.wCoor3 || a.wCon != b.wCon || a.wMode != b.wMode || a.dwUF != b.dwUF ||
          a.dwNumPoints != b.dwNumPoints || std::memcmp(a.region, b.region, sizeof a.region) ||
          a.three != b.three)
        return false;
    }
    return true;
  }
};

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

Snapshot Take(uint16_t w) {
  const attraktor& a = Attractor[w];
  Snapshot s;
  for (int i = 0; i < a.wDimension; ++i) s.formulas.emplace_back(a.formel[i]);
  s.wDimension = a.wDimension;
  s.wNumStart = a.wNumStart;
  s.wActStart = a.wActStart;
  s.list = Bytes(VarConstCells(a.hVarConstList), kListBytes);
  s.starts = Bytes(a.dStart, sizeof a.dStart);
  s.name = Bytes(a.name, strnlen(a.name, sizeof a.name));
  for (int slot = 0; slot < kMaxViews; ++slot) {
    ViewWindow* v = ViewFromHandle(a.hWindowHandle[slot]);
    if (!v) continue;
    const ViewState& st = v->state();
    const representation& r = a.repr[slot];
    Snapshot::View sv{st.wType, st.wCoor1, st.wCoor2, st.wCoor3, st.wCon, st.wMode,
                      st.dwUF, st.dwNumPoints, {r.dVarMin, r.dVarMax, r.dConMin, r.dConMax}, {}};
    if (st.wType == kView3D && r.h3DContext) sv.three = Bytes(ThreeCells(r.h3DContext), kThreeBytes);
    s.views.push_back(sv);
  }
  return s;
}

class Soak {
 public:
  Soak(SoakApp& app, double minutes, unsigned seed, std::string folder, bool judgeTicks)
      : app_(app), minutes_(minutes), rng_(seed), folder_(std::move(folder)),
        judgeTicks_(judgeTicks) {}

  int Run() {
    SetMessageBoxHook([this](const char* text, const char* caption, unsigned) {
      ++messages_[std::string(caption) + ": " + text];
      return IDOK;
    });
    SetFileDialogHook([this](const FileDialog&, bool) {
      std::string name = nextFile_;
      nextFile_.clear();
      return name;
    });
    frame_ = std::make_unique<FrameWindow>();
    ui_ = std::make_unique<QtFrontend>(*frame_);
    SetFrontend(ui_.get());
    frame_->resize(1400, 1000);
    frame_->show();
    fedisableexcept(FE_ALL_EXCEPT);
    InitAlleFormeln();
    for (int i = 0; i < kMaxAttractors; ++i) MakeAttractor(kRecipes[i]);

    clock_.start();
    QTimer chaos;
    QObject::connect(&chaos, &QTimer::timeout, [this] { Step(); });
    chaos.start(15);
    QTimer::singleShot(int(minutes_ * 60000), [] { QApplication::quit(); });
    app_.exec();
    chaos.stop();
    frame_.reset();
    SetFrontend(nullptr);
    return Report();
  }

 private:
  int Random(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  void MakeAttractor(const Recipe& r) {
    if (NewAttractor(1) != 1) return;
    const uint16_t w = uint16_t(ActAttraktor);
    attraktor& a = Attractor[w];
    int i = 0;
    for (const char* f : r.formulas) std::snprintf(a.formel[i++], kFormulaField, "%s", f);
    a.wDimension = uint16_t(i);
    ReparseFormulas(w);
    for (auto [c, v] : r.constants) SETVALUE(a.hVarConstList, c, v);
    for (size_t k = 0; k < r.start.size(); ++k) a.dStart[k] = r.start[k];
    a.wNumStart = uint16_t(Random(4));
    for (int s = 1; s <= a.wNumStart; ++s)
      for (size_t k = 0; k < r.start.size(); ++k) a.dStart[s * kCoords + k] = r.start[k] + 0.01 * s;
    InitNewAttractor(w);
    while (OpenView(w)) {
    }
  }

  // A new view of attractor w with settings of its own; false when it has no room.
  bool OpenView(uint16_t w) {
    ActivateAttractor(w);
    int free = 0;
    for (int s = 0; s < kMaxViews; ++s) free += Attractor[w].hWindowHandle[s] == 0;
    if (free == 0) return false;
    const bool constants = GETCONSTANT(Attractor[w].hVarConstList, 0) != 0;
    const uint16_t type = uint16_t(constants ? Random(3) : 1 + Random(2));
    frame_->command(kCmdVisualize + type);
    ViewWindow* v = frame_->activeView();
    if (!v || v->state().wAttr != w) return false;
    ViewState& st = v->state();
    static const uint16_t kModes[] = {kModePoints, kModeLines, kModePolygons};
    st.wMode = kModes[Random(3)];
    st.dwNumPoints = uint32_t(200 + Random(20000));
    if (type == kViewBifurcation) {
      st.dwNumPoints = uint32_t(20 + Random(400));
      // Now and then a column longer than one tick may compute.
      st.dwUF = Random(8) == 0 ? uint32_t(30000 + Random(50000)) : uint32_t(Random(500));
    }
    if (v->subWindow()) v->subWindow()->resize(150 + Random(300), 120 + Random(250));
    return true;
  }

  std::vector<ViewWindow*> Views() {
    std::vector<ViewWindow*> out;
    for (const attraktor& a : Attractor)
      if (a.bUsed == kSlotInUse)
        for (int s = 0; s < kMaxViews; ++s)
          if (ViewWindow* v = ViewFromHandle(a.hWindowHandle[s])) out.push_back(v);
    return out;
  }

  void Activate(ViewWindow* v) {
    if (v->subWindow()) frame_->client()->setActiveSubWindow(v->subWindow());
    v->activated();
  }

  void Drag(ViewWindow* v) {
    const int w = std::max(2, v->width()), h = std::max(2, v->height());
    const QPointF a(Random(w), Random(h)), b(Random(w), Random(h));
    QMouseEvent press(QEvent::MouseButtonPress, a, v->mapToGlobal(a), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, b, v->mapToGlobal(b), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, b, v->mapToGlobal(b), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v, &press);
    QApplication::sendEvent(v, &move);
    QApplication::sendEvent(v, &release);
  }

  void Save(uint16_t w) {
    ActivateAttractor(w);
    const std::string path = folder_ + "/soak-" + std::to_string(saved_.size()) + ".spz";
    nextFile_ = path;
    frame_->command(kCmdSaveAs);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      ++failedSaves_;
      return;
    }
    Snapshot s = Take(w);
    s.path = path;
    saved_.push_back(std::move(s));
  }

  // Closes attractor w and loads a saved file in its place; it must come back as saved.
  void Reload(uint16_t w) {
    if (saved_.empty()) return;
    const Snapshot& s = saved_[size_t(Random(int(saved_.size())))];
    ActivateAttractor(w);
    frame_->command(kCmdClose);
    nextFile_ = s.path;
    frame_->command(kCmdOpen);
    if (ActAttraktor < 0 || Attractor[ActAttraktor].bUsed != kSlotInUse) {
      ++failedLoads_;
      return;
    }
    Snapshot back = Take(uint16_t(ActAttraktor));
    back.path = s.path;
    if (back == s) {
      ++reloaded_;
    } else {
      ++mismatches_;
      std::fprintf(stderr, "soak: %s did not load back as saved\n", s.path.c_str());
    }
  }

  void Step() {
    // The end, also when a busy loop keeps a long timer from its turn.
    if (clock_.elapsed() >= qint64(minutes_ * 60000)) {
      QApplication::quit();
      return;
    }
    std::vector<ViewWindow*> views = Views();
    // Views that ended start again (one of an attractor draws at a time).
    for (ViewWindow* v : views) {
      const attraktor& a = Attractor[v->state().wAttr];
      if (a.bStatus == kIdle && Random(4) == 0) v->drawStart();
    }
    CheckProgress(views);
    SampleMemory();
    if (views.empty()) return;
    ViewWindow* v = views[size_t(Random(int(views.size())))];
    const uint16_t w = v->state().wAttr;
    ++actions_;
    switch (Random(21)) {
      case 0: case 1:
        Activate(v);
        v->command(IDM_CONTROL);  // opens or closes the command dialog
        ++counts_["command dialog"];
        break;
      case 2: case 3:
        Activate(v);
        v->command(IDM_JUSTIFY);
        ++counts_["justify dialog"];
        break;
      case 4: case 5: case 6:
        Drag(v);
        ++counts_["zoom drag"];
        break;
      case 7:
        if (v->subWindow()) v->subWindow()->resize(150 + Random(300), 120 + Random(250));
        ++counts_["resize"];
        break;
      case 8: {
        if (v->subWindow()) v->subWindow()->close();
        OpenView(w);
        ++counts_["view closed and opened"];
        break;
      }
      case 9:
        Activate(v);
        v->command(IDM_DRAW);  // stops it, or starts it when its attractor is idle
        ++counts_["draw/stop"];
        break;
      case 10:
        Save(w);
        ++counts_["save"];
        break;
      case 11:
        if (Random(3) == 0) {
          Reload(w);
          ++counts_["close and load"];
        }
        break;
      case 12:
        if (DensityWindow* d = DensityWindow::Of(v)) {
          if (d->subWindow()) d->subWindow()->close();
          ++counts_["density window closed"];
        } else if (Densities().size() < 3) {
          Activate(v);
          v->command(IDM_DENSITY);
          ++counts_["density window opened"];
        }
        break;
      default:
        Activate(v);
        ++counts_["activate"];
        break;
    }
  }

  std::vector<DensityWindow*> Densities() const {
    std::vector<DensityWindow*> found;
    for (QMdiSubWindow* sub : frame_->client()->subWindowList())
      if (auto* d = qobject_cast<DensityWindow*>(sub->widget())) found.push_back(d);
    return found;
  }

  // A density window that counts (or is starting a run) must move its steps on;
  // one that says it cannot count, is paused or done is left alone.
  void CheckDensities() {
    const qint64 now = clock_.elapsed();
    std::map<const DensityWindow*, Progress> next;
    for (DensityWindow* d : Densities()) {
      const DrawingProgress p = d->progress();
      if (!p.drawing && !d->starting()) continue;
      const uint64_t at = d->stepsDone() + (uint64_t(d->runs()) << 48);
      Progress q{at, now, false};
      auto it = densityProgress_.find(d);
      if (it != densityProgress_.end() && it->second.at == at) {
        q.since = it->second.since;
        q.counted = it->second.counted;
        if (!q.counted && now - q.since > kStuckMs) {
          ++stuckDensities_;
          q.counted = true;
          std::fprintf(stderr, "soak: a density window made no progress for %lld ms (%s)\n",
                       static_cast<long long>(now - q.since), d->starting() ? "starting" : "drawing");
        }
      }
      next[d] = q;
    }
    densityProgress_ = std::move(next);
  }

  void CheckProgress(const std::vector<ViewWindow*>& views) {
    CheckDensities();
    const qint64 now = clock_.elapsed();
    std::map<HWND, Progress> next;
    for (ViewWindow* v : views) {
      const ViewState& st = v->state();
      if (st.wRun == uint16_t(kIdle) || st.wMode == kModeCube) continue;
      const uint64_t at = st.dwActPoint + (uint64_t(st.wProgress) << 32) + st.qwColumnStep;
      auto it = progress_.find(v->handle());
      Progress p{at, now, false};
      if (it != progress_.end() && it->second.at == at) {
        p.since = it->second.since;
        p.counted = it->second.counted;
        if (!p.counted && now - p.since > kStuckMs) {
          ++stuck_;
          p.counted = true;
          std::fprintf(stderr, "soak: view %u made no progress for %lld ms\n", unsigned(v->handle()),
                       static_cast<long long>(now - p.since));
        }
      }
      next[v->handle()] = p;
    }
    progress_ = std::move(next);
  }

  void SampleMemory() {
    const qint64 now = clock_.elapsed();
    if (now < nextSample_) return;
    nextSample_ = now + 5000;
    const double mb = ResidentMb();
    if (now >= 60000) {
      if (rssAfterMinute_ < 0) rssAfterMinute_ = mb;
      samples_.push_back({double(now) / 60000.0, mb});
    }
    rssLast_ = mb;
    if (mb > rssPeak_) rssPeak_ = mb;
  }

  // Resident memory wanders by megabytes as the driver opens and closes windows:
  // growth is the slope of the least-squares line through the samples after the
  // first minute, in MB per minute, not the difference of two of them.
  double Growth() const {
    if (samples_.size() < 2) return 0;
    double mt = 0, mm = 0;
    for (const auto& [t, mb] : samples_) mt += t, mm += mb;
    mt /= double(samples_.size());
    mm /= double(samples_.size());
    double stt = 0, stm = 0;
    for (const auto& [t, mb] : samples_) stt += (t - mt) * (t - mt), stm += (t - mt) * (mb - mm);
    return stt > 0 ? stm / stt : 0;
  }

  int Report() {
    const double elapsedMin = double(clock_.elapsed()) / 60000.0;
    const double growth = Growth();
    std::printf("soak: %.1f minutes, seed %u\n", elapsedMin, seed_);
    std::printf("soak: %ld view ticks, longest %.2f ms, %ld over %.0f ms\n", app_.ticks,
                app_.maxTickMs, app_.slowTicks, kTickLimitMs);
    std::printf("soak: resident memory %.1f MB after the first minute, %.1f MB at the end "
                "(peak %.1f), growth %.2f MB per minute (fitted to %zu samples)\n",
                rssAfterMinute_, rssLast_, rssPeak_, growth, samples_.size());
    // The samples themselves, for a judgement to be checked by eye.
    std::printf("soak: memory samples (MB):");
    for (const auto& [t, mb] : samples_) std::printf(" %.1f", mb);
    std::printf("\n");
    std::printf("soak: %ld actions:", actions_);
    for (const auto& [what, n] : counts_) std::printf(" %s %ld,", what.c_str(), n);
    std::printf("\nsoak: %zu files saved (%ld failed), %ld loaded back equal, %ld not equal, "
                "%ld loads failed; %ld views stuck, %ld density windows stuck\n",
                saved_.size(), failedSaves_, reloaded_, mismatches_, failedLoads_, stuck_,
                stuckDensities_);
    for (const auto& [m, n] : messages_) std::printf("soak: message %ldx %s\n", n, m.c_str());
    if (!judgeTicks_) std::printf("soak: tick times not judged\n");
    const bool ok = (!judgeTicks_ || app_.slowTicks == 0) && stuck_ == 0 && stuckDensities_ == 0 &&
                    mismatches_ == 0 && failedLoads_ == 0 &&
                    failedSaves_ == 0 &&
                    (!kJudgeMemory || elapsedMin < 2 || growth < kGrowthLimitMbPerMinute);
    if (!kJudgeMemory) std::printf("soak: memory growth not judged under ASan\n");
    std::printf("soak: %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
  }

  struct Progress {
    uint64_t at;
    qint64 since;
    bool counted;
  };

  SoakApp& app_;
  double minutes_;
  std::mt19937 rng_;
  unsigned seed_ = 0;
  std::string folder_;
  bool judgeTicks_;
  std::unique_ptr<FrameWindow> frame_;
  std::unique_ptr<QtFrontend> ui_;
  QElapsedTimer clock_;
  std::string nextFile_;
  std::vector<Snapshot> saved_;
  std::map<std::string, long> counts_, messages_;
  std::map<HWND, Progress> progress_;
  std::map<const DensityWindow*, Progress> densityProgress_;
  long stuckDensities_ = 0;
  long actions_ = 0, reloaded_ = 0, mismatches_ = 0, failedLoads_ = 0, failedSaves_ = 0,
       stuck_ = 0;
  qint64 nextSample_ = 0;
  double rssAfterMinute_ = -1, rssLast_ = 0, rssPeak_ = 0;
  std::vector<std::pair<double, double>> samples_;  // (minutes, MB) after the first minute

 public:
  void SetSeed(unsigned s) { seed_ = s; }
};

}  // namespace

// Qt's own warnings (the offscreen platform cannot raise a dialog, and says so) are
// counted, not printed.
long qtWarnings = 0;
void CountQtMessage(QtMsgType, const QMessageLogContext&, const QString&) { ++qtWarnings; }

int main(int argc, char** argv) {
  qInstallMessageHandler(CountQtMessage);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::vector<const char*> args;  // the positional ones
  bool judgeTicks = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ticks-unjudged") == 0) {
      judgeTicks = false;
    } else {
      args.push_back(argv[i]);
    }
  }
  const double minutes = args.size() > 0 ? std::atof(args[0]) : 10.0;
  const unsigned seed =
      args.size() > 1 ? unsigned(std::strtoul(args[1], nullptr, 10)) : 20261222u;
  std::printf("soak: %.1f minutes, seed %u\n", minutes, seed);
  std::fflush(stdout);
  char folder[] = "/tmp/tarvol-soak-XXXXXX";
  if (!::mkdtemp(folder)) return 2;
  SoakApp app(argc, argv);
  KeepPaintingThreads();  // as the program does
  LoadButtonLibrary(TARVOL_BUTTON_DIR);
  Soak soak(app, minutes, seed, folder, judgeTicks);
  soak.SetSeed(seed);
  const int status = soak.Run();
  std::printf("soak: %ld messages from Qt\n", qtWarnings);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return status;
}
