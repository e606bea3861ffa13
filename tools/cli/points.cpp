// tarvol-cli points: a view's computed points as CSV.
#include <cstdio>
#include <string>

#include "model/extern.h"
#include "model/lifecycle.h"
#include "tools/cli/commands.h"
#include "tools/cli/fit.h"
#include "tools/cli/input.h"
#include "tools/cli/options.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"
#include "view/iterate.h"
#include "view/viewstate.h"

namespace {

const CommandSyntax kSyntaxBase = {
    "points",
    "FILE.spz|- [--view N] [--size WxH] [--fit[=justify]] [--step H]",
    "Computes a view's run and prints its points as CSV, in the order the view\n"
    "draws them, numbers with 17 significant digits, after one header line:\n"
    "  2D and 3D views:    step,orbit,c0,c1,... (every coordinate of the point)\n"
    "  bifurcation views:  column,k,value, k being the swept constant's value in\n"
    "                      that column (one column per pixel of the width)",
    "A run that takes more than a second shows its progress on a terminal; Ctrl+C\n"
    "stops it.\n"
    "\n"
    "Exit status: 0 printed, 1 bad file, 2 bad usage, 130\n"
    "interrupted (Ctrl+C, SIGTERM or SIGHUP: only whole results are written).\n",
    {},
    {},
    1,
    1,
    QStringLiteral("FILE.spz"),
    QStringLiteral("The specification file; - reads it from standard input."),
};

// %.17g gives back the same double when read again.
void AppendNumber(std::string& line, double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  line += buf;
}

bool Bifurcation(uint16_t a, ViewState& v, Progress& progress) {
  std::fputs("column,k,value\n", stdout);
  std::string line;
  const representation& r = Attractor[a].repr[v.wWin];
  for (uint16_t kpix = 0; kpix < v.widthpix; ++kpix) {
    // The parameter as the column sets it, before its first step changes nothing of it.
    const double k = BifuParameter(r, v.widthpix, kpix);
    BifuColumn(a, v, kpix, [&](uint32_t, double y) {
      line = std::to_string(kpix) + ',';
      AppendNumber(line, k);
      line += ',';
      AppendNumber(line, y);
      line += '\n';
      std::fputs(line.c_str(), stdout);
    });
    if (progress.interrupted()) return false;
    progress.update(kpix + 1u, v.widthpix);
  }
  return true;
}

bool Orbits(uint16_t a, ViewState& v, Progress& progress) {
  const int dim = Attractor[a].wDimension;
  std::string line = "step,orbit";
  for (int i = 0; i < dim; ++i) line += ",c" + std::to_string(i);
  line += '\n';
  std::fputs(line.c_str(), stdout);
  v.dwActPoint = 0;
  // A run that never ends (the Cube mode) delivers nothing; a run of N points
  // ends within N + 1 ticks.
  const uint64_t limit = uint64_t(v.dwNumPoints) + 2;
  bool done = true;
  for (uint64_t tick = 0; tick < limit; ++tick) {
    const bool ended = RunTick(a, v, [&](uint32_t step, uint16_t orbit, const double* p) {
      line = std::to_string(step) + ',' + std::to_string(orbit);
      for (int i = 0; i < dim; ++i) {
        line += ',';
        AppendNumber(line, p[i]);
      }
      line += '\n';
      std::fputs(line.c_str(), stdout);
    });
    if (ended) break;
    if (progress.interrupted()) {
      done = false;
      break;
    }
    progress.update(v.dwActPoint, v.dwNumPoints);
  }
  v.dwActPoint = 0;
  return done;
}

}  // namespace

int RunPoints(const std::vector<std::string>& args) {
  CommandSyntax syntax = kSyntaxBase;
  syntax.options = RunOptionList();
  syntax.options[0].setDescription(
      QStringLiteral("The view, numbered from 0 in the order of the file's records (default "
                     "0)."));
  CommandLine line(syntax);
  if (int e = line.parse(args)) return e;
  if (line.helpShown()) return kExitOk;
  RunOptions run;
  if (int e = ReadRunOptions(line, run)) return e;

  Input in;
  if (!ReadInput(line.positional()[0], in)) return kExitBadInput;
  Cli().viewWidth = run.width;
  Cli().viewHeight = run.height;
  ApplyFlowSettings(run);
  const int attr = LoadSpecification(in);
  if (attr < 0) return kExitBadInput;
  const std::vector<uint16_t> viewSlots = ViewSlots(attr);
  const size_t index = run.view < 0 ? 0 : size_t(run.view);
  if (index >= viewSlots.size()) {
    Error("no view %zu in %s", index, in.name.c_str());
    return kExitBadInput;
  }
  const uint16_t a = uint16_t(attr);
  FitView(a, viewSlots[index], run.fit);
  ViewState& v = *SlotView(a, viewSlots[index]);

  bool done;
  {
    Progress progress("view " + std::to_string(index));
    LockAttractor(a);
    done = v.wType == kViewBifurcation ? Bifurcation(a, v, progress) : Orbits(a, v, progress);
    UnlockAttractor(a);
  }
  if (!done) {
    std::fflush(stdout);
    Error("interrupted");
    return kExitInterrupted;
  }
  return kExitOk;
}
