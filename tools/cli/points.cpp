// tarvol-cli points: a view's computed points as CSV.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <string>

#include "model/extern.h"
#include "model/lifecycle.h"
#include "tools/cli/commands.h"
#include "tools/cli/fit.h"
#include "tools/cli/input.h"
#include "tools/cli/npy.h"
#include "tools/cli/options.h"
#include "tools/cli/progress.h"
#include "tools/cli/section.h"
#include "tools/cli/session.h"
#include "view/iterate.h"
#include "view/viewstate.h"

namespace {

// Holds only the fixed texts; RunPoints copies it and fills in the options before parsing.
const CommandSyntax kSyntaxBase = {
    "points",
    "FILE.spz|- [--view N] [--size WxH] [--fit[=justify]] [--step H] [--integrator NAME]\n"
    "                         [--section COORD=VALUE[,DIR] | --record WHAT] [--format csv|npy]",
    "Computes a view's run and prints its points as CSV, in the order the view\n"
    "draws them, numbers with 17 significant digits, after one header line:\n"
    "  2D and 3D views:    step,orbit,c0,c1,... (every coordinate of the point)\n"
    "  bifurcation views:  column,k,value, k being the swept constant's value in\n"
    "                      that column (one column per pixel of the width)\n"
    "  with --section:     crossing,orbit,c0,c1,... (the points where each orbit's\n"
    "                      dwNumPoints steps cross the plane, orbit by orbit)",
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
  // The longest finite result has 24 characters (sign, 17 digits, point, and an exponent such as
  // e-308), so 40 bytes leave room for the terminator.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  line += buf;
}

// The points' table: CSV lines as they come, or the values kept for one .npy
// array of doubles at the end (the step and orbit numbers exact below 2^53).
class Rows {
 public:
  // The format is fixed here for the object's life. Header must come before the first Row, since
  // it sets the column count that Row's limit and Finish's shape rely on.
  explicit Rows(bool npy) : npy_(npy) {}
  void Header(const std::string& names) {
    // Columns are counted from the commas: "column,k,value" has two, so three columns. This
    // happens for npy as well, where the names themselves are not written.
    cols_ = size_t(std::count(names.begin(), names.end(), ',')) + 1;
    if (!npy_) std::fputs((names + '\n').c_str(), stdout);
  }
  // False when the array would outgrow what it may hold.
  bool Row(std::initializer_list<double> head, const double* rest = nullptr, int n = 0) {
    // A row is head followed by the n values of rest, and together they must make exactly cols_
    // values; otherwise the flat array no longer divides into whole rows.
    if (npy_) {
      // The test comes before the insertion, so the array stays within the limit and holds whole
      // rows. With 3 columns it takes 44739242 rows, and the next one sets full_, which is never
      // cleared.
      if (values_.size() + cols_ > kMaxNpyValues) return full_ = true, false;
      values_.insert(values_.end(), head);
      values_.insert(values_.end(), rest, rest + n);
      return true;
    }
    line_.clear();
    for (double d : head) Append(d);
    for (int i = 0; i < n; ++i) Append(rest[i]);
    // Append leaves a comma after each number, and the last one becomes the line end. This needs
    // at least one value in the row.
    line_.back() = '\n';
    std::fputs(line_.c_str(), stdout);
    return true;
  }
  bool Full() const { return full_; }
  // The array to stdout, when it is one.
  bool Finish() {
    // CSV rows have already gone to stdout one by one, so there is nothing left to write.
    if (!npy_) return true;
    const std::vector<uint8_t> bytes = NpyDoubles(values_.data(), values_.size() / cols_, cols_);
    // The flush is part of the test because a short write, such as on a full disk, may show only
    // when the buffer is emptied.
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
           std::fflush(stdout) == 0;
  }
  // Values an array holds at most (1 GiB of doubles).
  static constexpr size_t kMaxNpyValues = size_t(1) << 27;

 private:
  void Append(double d) {
    AppendNumber(line_, d);
    line_ += ',';
  }
  bool npy_;
  size_t cols_ = 1;
  bool full_ = false;
  std::vector<double> values_;
  std::string line_;
};

// Returns false when interrupted or when the array is full; the caller tells the two apart with
// rows.Full().
bool Bifurcation(uint16_t a, ViewState& v, Progress& progress, Rows& rows) {
  rows.Header("column,k,value");
  const representation& r = Attractor[a].repr[v.wWin];
  for (uint16_t kpix = 0; kpix < v.widthpix; ++kpix) {
    // The parameter as the column sets it, before its first step changes nothing of it.
    const double k = BifuParameter(r, v.widthpix, kpix);
    // The callback drops Row's result, so a full array does not stop the column midway. Further
    // rows are refused, and the check after the column ends the sweep.
    BifuColumn(a, v, kpix, [&](uint32_t, double y) { rows.Row({double(kpix), k, y}); });
    if (progress.interrupted() || rows.Full()) return false;
    progress.update(kpix + 1u, v.widthpix);
  }
  return true;
}

bool Sections(uint16_t a, ViewState& v, const FlowRecord& r, Progress& progress, Rows& rows) {
  const int dim = Attractor[a].wDimension;
  std::string line = "crossing,orbit";
  for (int i = 0; i < dim; ++i) line += ",c" + std::to_string(i);
  rows.Header(line);
  Stepper st;
  st.Load(AttractorSource(Attractor[a]));
  // The orbits are reset once, before the loop, and each is then followed to its end before the
  // next begins.
  ResetOrbits(a);
  // The crossing number runs on across the orbits: if orbit 0 has 5 crossings, orbit 1 starts at
  // 5.
  uint64_t crossing = 0;
  const int orbits = OrbitCount(Attractor[a]);
  for (int s = 0; s < orbits; ++s) {
    // Each orbit's coordinates lie kCoords doubles apart, whatever the dimension; only the first
    // dim of them are printed.
    double* p = Attractor[a].dPoint + s * kCoords;
    constexpr uint64_t kPiece = 4096;
    // Steps go in pieces so that an interrupt is noticed within a long orbit. With 10000 points
    // the pieces are 4096, 4096 and 1808 steps.
    for (uint64_t done = 0; done < v.dwNumPoints; done += kPiece) {
      if (progress.interrupted() || rows.Full()) return false;
      FollowEvents(st, p, dIteration, std::min<uint64_t>(kPiece, v.dwNumPoints - done), r,
                   [&](const double* at) {
                     return rows.Row({double(crossing++), double(s)}, at, dim);
                   });
    }
    progress.update(uint64_t(s) + 1, uint64_t(orbits));
  }
  return true;
}

// The counterpart of Bifurcation for a run with a record: same columns and same stopping rules,
// with the values coming from RecordedColumn.
bool RecordedBifurcation(uint16_t a, ViewState& v, const FlowRecord& r, Progress& progress,
                         Rows& rows) {
  rows.Header("column,k,value");
  const representation& rep = Attractor[a].repr[v.wWin];
  for (uint16_t kpix = 0; kpix < v.widthpix; ++kpix) {
    const double k = BifuParameter(rep, v.widthpix, kpix);
    RecordedColumn(v, r, kpix, [&](double y) { rows.Row({double(kpix), k, y}); });
    if (progress.interrupted() || rows.Full()) return false;
    progress.update(kpix + 1u, v.widthpix);
  }
  return true;
}

// Runs the view tick by tick from point 0 and sets dwActPoint back to 0 afterwards, also when
// stopped early.
bool Orbits(uint16_t a, ViewState& v, Progress& progress, Rows& rows) {
  const int dim = Attractor[a].wDimension;
  std::string line = "step,orbit";
  for (int i = 0; i < dim; ++i) line += ",c" + std::to_string(i);
  rows.Header(line);
  v.dwActPoint = 0;
  // A run that never ends (the Cube mode) delivers nothing; a run of N points
  // ends within N + 1 ticks.
  const uint64_t limit = uint64_t(v.dwNumPoints) + 2;
  bool done = true;
  for (uint64_t tick = 0; tick < limit; ++tick) {
    const bool ended = RunTick(a, v, [&](uint32_t step, uint16_t orbit, const double* p) {
      rows.Row({double(step), double(orbit)}, p, dim);
    });
    // The end is tested before the interrupt, so a run that finishes in the same tick as a Ctrl+C
    // still counts as whole. Running out of ticks leaves done true as well.
    if (ended) break;
    if (progress.interrupted() || rows.Full()) {
      done = false;
      break;
    }
    progress.update(v.dwActPoint, v.dwNumPoints);
  }
  v.dwActPoint = 0;
  return done;
}

}  // namespace

// Reads the options, loads the specification, picks and fits the view, then runs one of four
// producers chosen by view type and by whether a record was asked for. Option errors return before
// any input is read.
int RunPoints(const std::vector<std::string>& args) {
  CommandSyntax syntax = kSyntaxBase;
  syntax.options = RunOptionList();
  for (const QCommandLineOption& o : SectionOptionList()) syntax.options.push_back(o);
  syntax.options.push_back(
      {QStringLiteral("format"),
       QStringLiteral("csv (default), or npy: the same columns as one NumPy array of doubles "
                      "(rows x columns, no header line) on standard output, written once the "
                      "run is whole."),
       QStringLiteral("FORMAT")});
  // This rewords the first entry, so RunOptionList's options must stay at the front and the view
  // option must stay first among them.
  syntax.options[0].setDescription(
      QStringLiteral("The view, numbered from 0 in the order of the file's records (default "
                     "0)."));
  CommandLine line(syntax);
  if (int e = line.parse(args)) return e;
  if (line.helpShown()) return kExitOk;
  RunOptions run;
  if (int e = ReadRunOptions(line, run)) return e;
  SectionOptions section;
  if (int e = ReadSectionOptions(line, section)) return e;
  const std::string format = line.isSet("format") ? line.value("format") : "csv";
  if (format != "csv" && format != "npy")
    return line.usage("unknown format '%s' (csv or npy)", format.c_str());
  Rows rows(format == "npy");

  Input in;
  if (!ReadInput(line.positional()[0], in)) return kExitBadInput;
  // The size and flow settings are put in place before the specification is loaded.
  Cli().viewWidth = run.width;
  Cli().viewHeight = run.height;
  ApplyFlowSettings(run);
  const int attr = LoadSpecification(in);
  if (attr < 0) return kExitBadInput;
  const std::vector<uint16_t> viewSlots = ViewSlots(attr);
  const size_t index = run.view < 0 ? 0 : size_t(run.view);
  // This also catches a file without views: the default index 0 is then not below a size of 0.
  if (index >= viewSlots.size()) {
    Error("no view %zu in %s", index, in.name.c_str());
    return kExitBadInput;
  }
  const uint16_t a = uint16_t(attr);
  FitView(a, viewSlots[index], run.fit);
  ViewState& v = *SlotView(a, viewSlots[index]);
  FlowRecord record;
  if (!ResolveSection(section, v, record)) return kExitBadInput;

  bool done;
  {
    // The inner scope ends the progress display before any of the messages below are printed.
    Progress progress("view " + std::to_string(index));
    // No return may be added between the lock and the unlock: the producers report through done,
    // and their early exits come back here.
    LockAttractor(a);
    if (record.kind == FlowRecord::Kind::kEvery)
      done = v.wType == kViewBifurcation ? Bifurcation(a, v, progress, rows)
                                         : Orbits(a, v, progress, rows);
    else if (v.wType == kViewBifurcation)
      done = RecordedBifurcation(a, v, record, progress, rows);
    else
      done = Sections(a, v, record, progress, rows);
    UnlockAttractor(a);
  }
  // Fullness is tested first because a producer may return either value with a full array: false
  // would read as an interrupt, and true would write a truncated array.
  if (rows.Full()) {
    Error("too many points for --format npy (at most %zu values); nothing written",
          Rows::kMaxNpyValues);
    return kExitBadInput;
  }
  // Finish runs only for a whole run, so an interrupted npy run writes no array.
  if (done && !rows.Finish()) {
    Error("cannot write the array: %s", std::strerror(errno));
    return kExitBadInput;
  }
  if (!done) {
    // CSV rows printed before the interrupt are kept, and flushing puts them out ahead of the
    // message.
    std::fflush(stdout);
    Error("interrupted");
    return kExitInterrupted;
  }
  return kExitOk;
}
