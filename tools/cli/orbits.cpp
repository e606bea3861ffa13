// tarvol-cli orbits: the periodic orbits of an attractor's map, and with
// --continue their branches through a bifurcation view's constant range.
#include <QJsonArray>
#include <QJsonObject>
#include <atomic>
#include <cstdio>
#include <string>

#include "engine/continuation.h"
#include "engine/lyapunov.h"
#include "engine/periodic.h"
#include "engine/pool.h"
#include "model/extern.h"
#include "model/lifecycle.h"
#include "tools/cli/commands.h"
#include "tools/cli/input.h"
#include "tools/cli/json.h"
#include "tools/cli/options.h"
#include "tools/cli/progress.h"
#include "tools/cli/session.h"
#include "view/iterate.h"
#include "view/viewstate.h"

namespace {

// Bounds --period-max, so that the count parsed as uint64_t fits the int that both searches take.
// The help text states the same limit in words and has to be changed with it.
constexpr uint64_t kPeriodLimit = 1024;

// Built by a lambda because the integrator's options come from a shared list that must be appended
// before the object becomes const.
const CommandSyntax kSyntax = [] {
  CommandSyntax s = {
    "orbits",
    "FILE.spz|- [--view N] [--period-max P] [--at C=V ...] [--continue] [--step H]",
    "Finds the periodic orbits of the attractor's map of periods 1 to P (a flow: of\n"
    "its integrator's step) and prints them as one JSON object:\n"
    "  orbits        each with its period, points (the cycle from its point of least\n"
    "                first coordinate), multipliers ([re, im], the eigenvalues of the\n"
    "                cycle's Jacobian product, largest modulus first), stable\n"
    "  constants     the values of the constants used\n"
    "With --continue the orbits are followed through the constant range of a\n"
    "bifurcation view instead:\n"
    "  branches        each with its period, parent (the branch whose period doubling\n"
    "                  starts it, or -1) and points {c, x, stable, multipliers}\n"
    "  special_points  {kind: fold, period-doubling or neimark-sacker, branch, period,\n"
    "                  c, x, multipliers}\n"
    "  cascades        the period doublings of each branch and those doubled from it,\n"
    "                  and the Feigenbaum ratio of the last three",
    "Orbits come from Newton's method on F^p(x) - x with the exact Jacobian, seeded\n"
    "from the close returns of orbit 0 and from a grid over the box it fills, with\n"
    "the Schmelcher-Diakonos iteration for seeds Newton misses. Branches are traced\n"
    "by pseudo-arclength continuation; their special points are located on the\n"
    "branch to the precision of the arithmetic. Seeds for branches are sought at\n"
    "nine constants over the range, of periods up to 6; longer periods come from\n"
    "period doublings (up to P). Not every orbit of a long period is found: see\n"
    "docs/ORBITS.md.\n"
    "A run that takes more than a second shows its progress on a terminal; Ctrl+C\n"
    "stops it.\n"
    "\n"
    "Exit status: 0 printed, 1 bad file, 2 bad usage, 130 interrupted.\n",
    {
        {QStringLiteral("view"),
         QStringLiteral("The bifurcation view of --continue, numbered from 0 in the order of "
                        "the file's records (default: the first bifurcation view)."),
         QStringLiteral("N")},
        {QStringLiteral("period-max"),
         QStringLiteral("The longest period, 1 to 1024 (default 8)."), QStringLiteral("P")},
        {QStringLiteral("at"),
         QStringLiteral("Holds constant C at the value V (repeatable)."), QStringLiteral("C=V")},
        {QStringLiteral("continue"),
         QStringLiteral("Follows the orbits through the bifurcation view's constant range.")},
        {QStringLiteral("step"),
         QStringLiteral("The integration step of a flow (the settings' Iteration, default "
                        "0.1)."),
         QStringLiteral("H")},
    },
    {"at"},
    1,
    1,
    QStringLiteral("FILE.spz"),
    QStringLiteral("The specification file; - reads it from standard input."),
  };
  for (const QCommandLineOption& o : IntegratorOptionList()) s.options.push_back(o);
  return s;
}();

// Each value becomes a pair [re, im], in the order given. Nothing is sorted here, so the order the
// help text promises, largest modulus first, has to come from the engine.
QJsonArray Complexes(const std::vector<std::complex<double>>& v) {
  QJsonArray a;
  for (const auto& z : v) a.append(QJsonArray{JsonReal(z.real()), JsonReal(z.imag())});
  return a;
}

// Cuts a flat list of coordinates into points of n each: six values with n = 2 give [[v0, v1],
// [v2, v3], [v4, v5]]. Values left over at the end that do not fill a point are dropped. n must be
// above 0, since the loop advances by it.
QJsonArray Points(const std::vector<double>& v, int n) {
  QJsonArray a;
  for (size_t k = 0; k + size_t(n) <= v.size(); k += size_t(n))
    a.append(JsonReals(std::vector<double>(v.begin() + long(k), v.begin() + long(k) + n)));
  return a;
}

// Serves both the points of a branch and the special points, which add their own keys to the
// object it returns.
QJsonObject PointJson(const BranchPoint& b) {
  QJsonObject o;
  o[QStringLiteral("c")] = JsonReal(b.c);
  o[QStringLiteral("x")] = JsonReals(b.x);
  o[QStringLiteral("stable")] = b.stable;
  o[QStringLiteral("multipliers")] = Complexes(b.multipliers);
  return o;
}

}  // namespace

// Goes from cheap checks to dear ones: the arguments alone, then the file, then what needs both
// (is C a constant, which view is swept), then the compilation, and last the search. JSON is
// printed only at the end of a complete run, so each early return leaves no partial object.
int RunOrbits(const std::vector<std::string>& args) {
  CommandLine line(kSyntax);
  if (int e = line.parse(args)) return e;
  if (line.helpShown()) return kExitOk;
  uint64_t periodMax = 8, view = 0;
  if (line.isSet("period-max") && !ParseCount(line.value("period-max"), 1, kPeriodLimit, periodMax))
    return line.usage("bad --period-max '%s' (1 to %llu)", line.value("period-max").c_str(),
                      static_cast<unsigned long long>(kPeriodLimit));
  if (line.isSet("view") && !ParseCount(line.value("view"), 0, 65535, view))
    return line.usage("bad --view '%s' (0 or more)", line.value("view").c_str());
  // Pairs of cell and value, the cell counting from 0 for 'a': "c=0.5" becomes (2, 0.5). A letter
  // given twice stays in the list twice, in the order of the command line.
  std::vector<std::pair<int, double>> held;
  for (const std::string& at : line.values("at")) {
    double v = 0;
    // The shortest valid text has three characters, such as "a=1". The length is tested first so
    // that the two indexed characters and the substring exist.
    if (at.size() < 3 || at[0] < 'a' || at[0] > 'z' || at[1] != '=' || !ParseDecimal(at.substr(2), v))
      return line.usage("bad --at '%s' (C=V: a letter a to z, a decimal number)", at.c_str());
    held.emplace_back(at[0] - 'a', v);
  }
  // The step goes into dIteration, which is not local to this function and is handed to map.Load
  // further down.
  if (line.isSet("step")) {
    double h = 0;
    if (!ParseTimeStep(line.value("step"), h))
      return line.usage("bad step '%s' (a decimal number above 0)", line.value("step").c_str());
    dIteration = h;
  }
  if (int e = ReadIntegratorOptions(line)) return e;
  const bool cont = line.isSet("continue");

  Input in;
  if (!ReadInput(line.positional()[0], in)) return kExitBadInput;
  // A negative result means failure, so it is tested before the narrowing to uint16_t would turn
  // it into a valid-looking index.
  const int attr = LoadSpecification(in);
  if (attr < 0) return kExitBadInput;
  const uint16_t a = uint16_t(attr);
  attraktor& at = Attractor[a];
  // Only the loaded formulas tell which letters are constants, so this usage error can't come
  // before the file is read.
  for (const auto& [cell, v] : held)
    if (VarConstCells(at.hVarConstList)[cell].bExist != kCellConstant)
      return line.usage("--at %c: not a constant of the formulas", char('a' + cell));

  const ViewState* bifu = nullptr;
  if (cont) {
    const std::vector<uint16_t> viewSlots = ViewSlots(attr);
    // index is a position in viewSlots, not a slot number; -1 stands for no --view and starts the
    // search for the first bifurcation view.
    long index = line.isSet("view") ? long(view) : -1;
    // Both conditions test index, so the first match ends the loop. If the third record is the
    // first bifurcation view, index becomes 2.
    if (index < 0)
      for (size_t k = 0; k < viewSlots.size() && index < 0; ++k)
        if (SlotView(a, viewSlots[k])->wType == kViewBifurcation) index = long(k);
    if (index < 0) {
      Error("no bifurcation view in %s", in.name.c_str());
      return kExitBadInput;
    }
    // Only a --view from the command line can fail here or at the type test below; a view found by
    // the loop passes both.
    if (size_t(index) >= viewSlots.size()) {
      Error("no view %ld in %s", index, in.name.c_str());
      return kExitBadInput;
    }
    bifu = SlotView(a, viewSlots[size_t(index)]);
    if (bifu->wType != kViewBifurcation) {
      Error("view %ld of %s is no bifurcation view", index, in.name.c_str());
      return kExitBadInput;
    }
    // The letter is turned into a cell number by subtracting 'a', so it must be within a to z
    // before that.
    if (bifu->wCon < 'a' || bifu->wCon > 'z') {
      Error("view %ld of %s sweeps no constant", index, in.name.c_str());
      return kExitBadInput;
    }
    // The continuation varies this constant itself, so a held value would contradict it.
    for (const auto& [cell, v] : held)
      if (cell == bifu->wCon - 'a')
        return line.usage("--at %c: the constant the view sweeps", char('a' + cell));
  }

  // The lock spans only the making of step from the attractor's source. Compiling and searching,
  // which can take long, run after it is released.
  LockAttractor(a);
  const OwnedStep step(AttractorSource(at));
  UnlockAttractor(a);
  // With -1 no constant is swept, and the list of constants below then leaves none out.
  const int cell = bifu ? bifu->wCon - 'a' : -1;
  CycleMap map;
  if (!map.Load(step.Source(), dIteration, cell)) {
    FileError(in.name, "the formulas do not compile");
    return kExitBadInput;
  }
  // Held values are set after Load and before either search, so both work on the same map.
  for (const auto& [c, v] : held) map.SetCell(c, v);
  const int n = map.Count();
  // Written by the progress callback while the search reads it through its pointer, hence atomic.
  std::atomic<bool> stop{false};
  QJsonObject out;
  QJsonObject constants;
  // Reports the values the run uses: the file's, or the held one in its place. The inner loop has
  // no break, so the last --at of a letter counts: c=1 then c=2 prints 2. The swept constant is
  // left out, as it has no single value; its range is printed separately.
  for (int k = 0; k < 26; ++k)
    if (VarConstCells(at.hVarConstList)[k].bExist == kCellConstant) {
      double v = VarConstCells(at.hVarConstList)[k].dValue;
      for (const auto& [c, w] : held)
        if (c == k) v = w;
      if (k != cell) constants[QString(QChar('a' + k))] = JsonReal(v);
    }
  out[QStringLiteral("constants")] = constants;
  // QJsonValue has no constructor for an unsigned 64-bit number, so the conversion has to be
  // spelled out.
  out[QStringLiteral("period_max")] = qint64(periodMax);

  if (!cont) {
    OrbitSearchSettings s;
    s.periodMax = int(periodMax);
    std::vector<PeriodicOrbit> found;
    {
      // The inner block destroys the progress display before anything else is printed.
      Progress progress("orbits");
      // One task does the whole search; the second callable polls for Ctrl+C and raises stop,
      // which the search sees through its pointer. found is read only after RunOnPool has
      // returned.
      RunOnPool(1, [&](unsigned) { found = FindPeriodicOrbits(map, at.dStart, s, &stop); },
                [&] {
                  if (progress.interrupted()) stop.store(true);
                });
    }
    // An interrupted search may have found some orbits; they are dropped rather than printed as if
    // complete.
    if (stop.load()) {
      Error("interrupted");
      return kExitInterrupted;
    }
    QJsonArray orbits;
    for (const PeriodicOrbit& o : found) {
      QJsonObject j;
      j[QStringLiteral("period")] = o.period;
      j[QStringLiteral("points")] = Points(o.points, n);
      j[QStringLiteral("multipliers")] = Complexes(o.multipliers);
      j[QStringLiteral("stable")] = o.stable;
      orbits.append(j);
    }
    out[QStringLiteral("orbits")] = orbits;
    PrintJson(out, false);
    return kExitOk;
  }

  ContinuationSettings s;
  // The view may store its range either way round: limits of 3 and 1 give cmin = 1 and cmax = 3.
  s.cmin = std::min(at.repr[bifu->wWin].dConMin, at.repr[bifu->wWin].dConMax);
  s.cmax = std::max(at.repr[bifu->wWin].dConMin, at.repr[bifu->wWin].dConMax);
  s.periodMax = int(periodMax);
  ContinuationResult r;
  {
    Progress progress("continuation");
    RunOnPool(1, [&](unsigned) { r = ContinueOrbits(map, at.dStart, s, &stop); },
              [&] {
                if (progress.interrupted()) stop.store(true);
              });
  }
  // Either sign of an interruption is enough, so a Ctrl+C noticed just as the continuation ends
  // also discards the result.
  if (r.stopped || stop.load()) {
    Error("interrupted");
    return kExitInterrupted;
  }
  out[QStringLiteral("constant")] = QString(QChar(char(bifu->wCon)));
  out[QStringLiteral("range")] = QJsonArray{JsonReal(s.cmin), JsonReal(s.cmax)};
  QJsonArray branches;
  // Branches carry no number of their own in the output. A parent, or the branch of a special
  // point, can be matched only by position, so none may be skipped or reordered here.
  for (const Branch& b : r.branches) {
    QJsonObject j;
    j[QStringLiteral("period")] = b.period;
    j[QStringLiteral("parent")] = b.parent;
    QJsonArray pts;
    for (const BranchPoint& p : b.points) pts.append(PointJson(p));
    j[QStringLiteral("points")] = pts;
    branches.append(j);
  }
  out[QStringLiteral("branches")] = branches;
  QJsonArray specials;
  for (const SpecialPoint& sp : r.specials) {
    // Starts from the point's own keys, so a special point also carries stable, and then adds what
    // kind it is and where it belongs.
    QJsonObject j = PointJson(sp.at);
    j[QStringLiteral("kind")] = QString::fromLatin1(SpecialKindName(sp.kind));
    j[QStringLiteral("branch")] = sp.branch;
    j[QStringLiteral("period")] = sp.period;
    specials.append(j);
  }
  out[QStringLiteral("special_points")] = specials;
  QJsonArray cascades;
  // Derived from the finished result as a whole, since a cascade runs across several branches.
  for (const Cascade& c : Cascades(r)) {
    QJsonObject j;
    j[QStringLiteral("doublings")] = JsonReals(c.doublings);
    j[QStringLiteral("feigenbaum")] = JsonReal(c.feigenbaum);
    cascades.append(j);
  }
  out[QStringLiteral("cascades")] = cascades;
  PrintJson(out, false);
  return kExitOk;
}
